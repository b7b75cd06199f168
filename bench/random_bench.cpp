#include <benchmark/benchmark.h>

#include "runtime/random.h"

// One step of a private instance: a multiply and an add, no allocation.
static void BM_RandomGeneratorStep(benchmark::State &state) {
    vond_random_generator g;
    g.reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(g.next_u64());
}
BENCHMARK(BM_RandomGeneratorStep);

// The global instance pays for its lock.
static void BM_RandomGlobalNumber(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(vond_random_number(6));
}
BENCHMARK(BM_RandomGlobalNumber)->Threads(1)->Threads(2);
