#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/rconfig.h"
#include "runtime/config_directory.h"
#include "runtime/debug_log.h"
#include "runtime/xml_writer.h"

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
        RConfig *record =
            RConfig::create_new_config(name.c_str(), system_config().current_char_cfg);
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

namespace {

class text_writer : public vond_xml_writer {
  public:
    void write(const char *text) override { out += text; }
    std::string out;
};

// A fresh HOME for one benchmark, with the configuration directory set up.
void fresh_config_directory(const char *tag) {
    debug_log_level = 0;
    std::string pattern = std::string("/tmp/qm_config_bench_") + tag + "_XXXXXX";
    if (!mkdtemp(&pattern[0])) abort();
    setenv("HOME", pattern.c_str(), 1);
    if (!vond_client_set_up_config_directory("Quellmoor")) abort();
    rconfig_reset_all();
}

void write_file(const char *name, const std::string &content) {
    std::string path = std::string(vond_client_get_config_directory()) + "/" + name;
    FILE *file = fopen(path.c_str(), "wb");
    if (!file || fwrite(content.data(), 1, content.size(), file) != content.size()) abort();
    fclose(file);
}

// A system file of the older layout holding count whole character records.
std::string system_file_with_records(int count) {
    text_writer writer;
    writer.write_xml_header();
    writer.write_tag("system_config_list", 1);
    RConfig record;
    for (int i = 0; i < count; i++) {
        record.set_name(("Char" + std::to_string(i)).c_str());
        record.write_xml(writer);
    }
    writer.end_tag(nullptr, 1);
    return writer.out;
}

// A system file of count elements the reader does not know, each a value.
std::string system_file_with_unknown_elements(int count) {
    std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<system_config_list>\n";
    for (int i = 0; i < count; i++)
        out += "  <unknown_element_" + std::to_string(i % 100) + ">some value</unknown_element_" +
               std::to_string(i % 100) + ">\n";
    out += "</system_config_list>\n";
    return out;
}

} // namespace

// Start-up with a system file of the older layout that holds many character
// records: each record is looked up by name as it is added.
static void BM_ConfigLoadManyRecords(benchmark::State &state) {
    fresh_config_directory("records");
    write_file("quellmoor.cfg", system_file_with_records(int(state.range(0))));
    for (auto _ : state) {
        rconfig_reset_all();
        load_system_config_file();
    }
    if (system_config().records.size() < size_t(state.range(0)))
        state.SkipWithError("records missing");
}
BENCHMARK(BM_ConfigLoadManyRecords)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Start-up with a system file of 200000 unknown elements (about 10 MB).
static void BM_ConfigLoadManyUnknownElements(benchmark::State &state) {
    fresh_config_directory("unknown");
    std::string content = system_file_with_unknown_elements(200000);
    write_file("quellmoor.cfg", content);
    for (auto _ : state) {
        rconfig_reset_all();
        load_system_config_file();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
}
BENCHMARK(BM_ConfigLoadManyUnknownElements)->Unit(benchmark::kMillisecond);

// A server naming 3000 characters in a row, then the save at exit.
static void BM_ConfigLoginFlood(benchmark::State &state) {
    fresh_config_directory("logins");
    for (auto _ : state) {
        state.PauseTiming();
        rconfig_reset_all();
        std::string folder = std::string(vond_client_get_config_directory()) + "/char_configs";
        std::string command = "rm -rf '" + folder + "'";
        if (system(command.c_str()) != 0) abort();
        RConfig::setup_default_config(nullptr);
        state.ResumeTiming();
        for (int i = 0; i < 3000; i++)
            RConfig::select_for_login(("Flood" + std::to_string(i)).c_str());
        if (!save_system_config()) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_ConfigLoginFlood)->Unit(benchmark::kMillisecond)->Iterations(1);

// A server sending 3000 different uuids in one batch, then the tick.
static void BM_ConfigUuidFlood(benchmark::State &state) {
    fresh_config_directory("uuid");
    RConfig::setup_default_config(nullptr);
    int round = 0;
    for (auto _ : state) {
        round++;
        for (int i = 0; i < 3000; i++)
            set_uuid(("uuid-" + std::to_string(round) + "-" + std::to_string(i)).c_str());
        save_system_config_if_changed();
    }
}
BENCHMARK(BM_ConfigUuidFlood)->Unit(benchmark::kMillisecond)->Iterations(1);
