#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/rconfig.h"
#include "runtime/config_directory.h"
#include "runtime/debug_log.h"

namespace {

// A configuration directory in a fresh HOME holding the system file and ten
// character files, each with a few popup records; made once per process.
void prepare_files() {
    static bool done = false;
    if (done) return;
    done = true;
    debug_log_level = 0;
    char pattern[] = "/tmp/qm_config_bench_XXXXXX";
    if (!mkdtemp(pattern)) abort();
    setenv("HOME", pattern, 1);
    if (!vond_client_set_up_config_directory("Quellmoor")) abort();
    rconfig_reset_all();
    RConfig::setup_default_config(nullptr);
    strcpy(system_config().uuid, "bench-uuid-0123456789abcdef01234");
    for (int i = 0; i < 10; i++) {
        std::string name = "Char" + std::to_string(i);
        RConfig *record = RConfig::create_new_config(name.c_str(), system_config().current_char_cfg);
        for (int p = 0; p < 8; p++) {
            popup_window_info info;
            snprintf(info.name, sizeof info.name, "popup %d", p);
            info.x = 10 * p;
            record->set_popup_geometry(info);
        }
        system_config().current_char_cfg = record;
    }
    if (!save_system_config()) abort();
}

} // namespace

// Start-up's share: the system file, then ten characters' files.
static void BM_ConfigLoadSystemAndTenCharacters(benchmark::State &state) {
    prepare_files();
    for (auto _ : state) {
        rconfig_reset_all();
        load_system_config_file();
        for (int i = 0; i < 10; i++)
            benchmark::DoNotOptimize(RConfig::find_or_load(("Char" + std::to_string(i)).c_str()));
    }
    if (system_config().records.size() != 10) state.SkipWithError("records missing");
}
BENCHMARK(BM_ConfigLoadSystemAndTenCharacters)->Unit(benchmark::kMillisecond);

// The save every 5 minutes and at exit, on the GUI thread, when nothing
// changed: eleven files rendered and compared with what is on disk.
static void BM_ConfigFullSave(benchmark::State &state) {
    prepare_files();
    rconfig_reset_all();
    load_system_config_file();
    for (int i = 0; i < 10; i++)
        RConfig::find_or_load(("Char" + std::to_string(i)).c_str());
    for (auto _ : state)
        if (!save_system_config()) state.SkipWithError("save failed");
}
BENCHMARK(BM_ConfigFullSave)->Unit(benchmark::kMillisecond);

// The same when every record changed since the last save: eleven files
// written, each flushed to disk.
static void BM_ConfigFullSaveEverythingChanged(benchmark::State &state) {
    prepare_files();
    rconfig_reset_all();
    load_system_config_file();
    for (int i = 0; i < 10; i++)
        RConfig::find_or_load(("Char" + std::to_string(i)).c_str());
    int32_t step = 0;
    for (auto _ : state) {
        step++;
        system_config().voting_reminders = step;
        for (RConfig *record : system_config().records)
            record->current_theme = step;
        if (!save_system_config()) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_ConfigFullSaveEverythingChanged)->Unit(benchmark::kMillisecond);
