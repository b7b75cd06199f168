// The session log's own cost in a flood: 50 MB of game text of 60-100
// characters a line, handed over in colour runs as the main output stores
// it, with a tick every 64 KB and 2 ms (about the whole-program flood's
// 30 MB/s), written and synced to a file under a fresh configuration
// directory. Counters: cpu_ms_per_MB, the process's CPU (the
// writer thread's included) per megabyte, to set beside the whole flood's
// (bench/whole_program_flood.py) CPU per megabyte; user_ms_per_MB and
// system_ms_per_MB split it (the kernel's part is mostly the copy into the
// page cache and the syncs).
#include "client/session_log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/config_directory.h"

namespace {

double process_cpu_ms() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double ms(const timeval &t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// The process's user and system CPU so far.
void user_system_ms(double *user, double *system) {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    *user = ms(usage.ru_utime);
    *system = ms(usage.ru_stime);
}

// The flood's lines cut into runs at every seventh word, as its colours are.
std::vector<std::string> flood_runs(size_t bytes) {
    const char *words[] = {"the ",  "goblin ", "swings ", "at ",   "you ",   "and ",    "misses ",
                           "cold ", "wind ",   "blows ",  "over ", "moor. ", "Ravens ", "call "};
    std::vector<std::string> runs;
    std::string run;
    size_t size = 0;
    unsigned seed = 7;
    while (size < bytes) {
        seed = seed * 1103515245u + 12345u;
        const size_t target = 60 + (seed >> 16) % 41;
        size_t length = 0;
        for (int w = 0; length < target; w++) {
            seed = seed * 1103515245u + 12345u;
            const char *word = words[(seed >> 16) % 14];
            run += word;
            length += strlen(word);
            if (w % 7 == 6) {
                runs.push_back(run);
                run.clear();
            }
        }
        run += '\n';
        size += length + 1;
        runs.push_back(run);
        run.clear();
    }
    return runs;
}

void BM_session_log_flood(benchmark::State &state) {
    char home[] = "/tmp/qm_log_bench_XXXXXX";
    if (!mkdtemp(home) || setenv("HOME", home, 1) != 0 ||
        (!vond_client_get_config_directory() &&
         !vond_client_set_up_config_directory("Quellmoor"))) {
        state.SkipWithError("no configuration directory");
        return;
    }
    const size_t megabytes = 50;
    const std::vector<std::string> runs = flood_runs(megabytes << 20);
    double cpu = 0, user = 0, system = 0;
    for (auto _ : state) {
        session_log log;
        log.set_on(1);
        double user_start, system_start;
        user_system_ms(&user_start, &system_start);
        const double start = process_cpu_ms();
        size_t since_tick = 0;
        for (const std::string &run : runs) {
            log.text(run.data(), run.size());
            since_tick += run.size();
            if (since_tick >= 64 * 1024) {
                since_tick = 0;
                if (!log.tick().empty()) state.SkipWithError("the log stopped");
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        log.close();
        cpu += process_cpu_ms() - start;
        double user_end, system_end;
        user_system_ms(&user_end, &system_end);
        user += user_end - user_start;
        system += system_end - system_start;
    }
    const double per_mb = 1.0 / double(state.iterations()) / double(megabytes);
    state.counters["cpu_ms_per_MB"] = cpu * per_mb;
    state.counters["user_ms_per_MB"] = user * per_mb;
    state.counters["system_ms_per_MB"] = system * per_mb;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}
BENCHMARK(BM_session_log_flood)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
