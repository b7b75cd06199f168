// The "sound" tag's lookup when a hostile server names 100 000 distinct
// sounds that do not exist (each looks in the three places and is not kept),
// and a lookup among 100 000 cached sounds (one hash probe).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "runtime/config_directory.h"
#include "runtime/debug_log.h"
#include "sound/sound_cache.h"
#include "sound/soundpack.h"

namespace {

std::string root;

// A private home, start-up and configuration directory for the process,
// removed at exit.
void set_up_folders() {
    if (!root.empty()) return;
    char pattern[] = "/tmp/qm_sound_bench_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    });
    std::filesystem::create_directories(root + "/start/soundpack");
    std::filesystem::create_directories(root + "/home");
    if (chdir((root + "/start").c_str()) != 0) std::abort();
    setenv("HOME", (root + "/home").c_str(), 1);
    debug_log_level = 0;
    vond_client_get_startup_directory();
    if (!vond_client_set_up_config_directory("Quellmoor")) std::abort();
}

void made_up_names(benchmark::State &state) {
    set_up_folders();
    const int names = static_cast<int>(state.range(0));
    static long serial = 0;
    char name[64];
    for (auto _ : state) {
        for (int i = 0; i < names; i++) {
            snprintf(name, sizeof name, "no_such_sound_%ld", serial++);
            benchmark::DoNotOptimize(vond_soundpack::get_sound_data(name));
        }
    }
    state.counters["cached"] = vond_soundpack::cached_sound_count();
    state.SetItemsProcessed(state.iterations() * names);
}
BENCHMARK(made_up_names)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void lookup_among_cached(benchmark::State &state) {
    set_up_folders();
    const int cached = static_cast<int>(state.range(0));
    static int filled = 0;
    for (; filled < cached; filled++) {
        auto record = std::make_unique<vond_soundpack_sound>();
        snprintf(record->key, sizeof record->key, "soundpack/cached_%d.ogg", filled);
        record->status = vond_sound_loaded;
        vond_soundpack::keep_sound(std::move(record));
    }
    char name[64];
    int i = 0;
    for (auto _ : state) {
        snprintf(name, sizeof name, "cached_%d", (i++ * 7919) % cached);
        benchmark::DoNotOptimize(vond_soundpack::get_sound_data(name));
    }
}
BENCHMARK(lookup_among_cached)->Arg(100000);

} // namespace
