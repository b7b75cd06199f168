// A server naming thousands of characters in one burst, at the window's
// level: the real main window, the "login" tags fed through the telnet
// parser in the 64 KB pieces the packet link hands over, then the window's
// 20 ms tick. Reported: the whole burst's cost on the GUI thread (pieces and
// the tick that follows) and the longest single call among them; a line
// typed during the burst waits at most that long plus one tick. Goal for
// 30 000 names: under 0.5 s.
#include "bench/bench_toolkit.h"
#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "display/ansi_display.h"
#include "display/main_display.h"
#include "runtime/config_directory.h"
#include "runtime/debug_log.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <wx/app.h>

#include <sys/stat.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The storm of names from name(i), count of them.
void run_login_storm(benchmark::State &state, int names, std::string (*name)(int)) {
    debug_log_level = 1; // the program's own level
    // One configuration directory per process, holding two characters' files.
    static bool have_directory = false;
    if (!have_directory) {
        char home[] = "/tmp/qm_login_storm_bench_XXXXXX";
        if (!mkdtemp(home)) return state.SkipWithError("no temporary folder");
        setenv("HOME", home, 1);
        if (!vond_client_set_up_config_directory("Quellmoor"))
            return state.SkipWithError("no configuration directory");
        have_directory = true;
    }
    if (!text_font) create_client_fonts();
    // Two characters of the player's, each with its own fonts.
    const std::string folder = std::string(vond_client_get_config_directory()) + "/char_configs";
    mkdir(folder.c_str(), 0700);
    for (const char *who : {"Bo", "Cy"}) {
        const bool bo = who[0] == 'B';
        FILE *file = fopen((folder + "/" + who + ".cfg").c_str(), "w");
        if (!file) return state.SkipWithError("cannot write a character file");
        fprintf(
            file,
            "<single_config>\n  <name>%s</name>\n  <font>%s</font>\n  <font_size>%d</font_size>\n"
            "  <button_font>%s</button_font>\n  <button_font_size>%d</button_font_size>\n"
            "</single_config>\n",
            who, bo ? "Monospace 11" : "DejaVu Sans Mono 9", bo ? 11 : 9, bo ? "Sans 7" : "Serif 6",
            bo ? 7 : 6);
        fclose(file);
    }
    rconfig_reset_all();
    RConfig::setup_default_config(nullptr);
    set_system_audio(0);
    setenv("QUELLMOOR_HOST", "no-such-host.invalid", 1);
    vond_mw *mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    wxTimerEvent tick(*mw->main_timer);
    telnet_protocol_parser &parser = *mw->session_parts->manager.parser;

    // Playing, with a screenful of scrollback.
    std::string start = ";slogin;Ayla\n;elogin;";
    for (int i = 0; i < 500; i++)
        start += "\x1b[1;3" + std::to_string(1 + i % 7) +
                 "mThe goblin swings at you and misses.\x1b[0m A cold wind blows.\r\n";
    parser.process_tagged_rx_text(start.data(), int(start.size()));
    mw->OnTimer(tick);
    vond_ansi_display::work_backlogs();
    wxTheApp->ProcessPendingEvents();

    std::string storm;
    for (int i = 0; i < names; i++)
        storm += ";slogin;" + name(i) + "\n;elogin;";
    const int piece = 65536;
    double longest = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (size_t at = 0; at < storm.size(); at += piece) {
            const auto call = std::chrono::steady_clock::now();
            const int n = int(std::min(storm.size() - at, size_t(piece)));
            parser.process_tagged_rx_text(storm.data() + at, n);
            longest = std::max(longest, seconds_since(call));
        }
        const auto call = std::chrono::steady_clock::now();
        mw->OnTimer(tick);
        longest = std::max(longest, seconds_since(call));
        state.SetIterationTime(seconds_since(begin));
    }
    state.counters["longest_call_ms"] = longest * 1000;
    state.counters["bytes"] = double(storm.size());
    const std::string title = mw->GetTitle().ToStdString();
    const std::string expected = "Quellmoor - Player " + name(names - 1);
    if (title != expected) state.SkipWithError(("title " + title).c_str());
    mw->exit_countdown = 0;
    mw->Destroy();
    wxTheApp->ProcessIdle();
    unsetenv("QUELLMOOR_HOST");
}
std::string new_name(int i) {
    return "Flood" + std::to_string(i);
}

std::string two_characters(int i) {
    return i % 2 ? "Cy" : "Bo";
}

// Names never seen before: each login makes a record, a copy of the
// current one.
void BM_login_storm_in_window(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    run_login_storm(state, int(state.range(0)), new_name);
}
BENCHMARK(BM_login_storm_in_window)
    ->Arg(300)
    ->Arg(3000)
    ->Arg(30000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Two characters with files of their own, each asking for other fonts,
// alternating: every login gives the glyph fonts another face.
void BM_login_storm_two_characters_in_window(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    run_login_storm(state, int(state.range(0)), two_characters);
}
BENCHMARK(BM_login_storm_two_characters_in_window)
    ->Arg(300)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
