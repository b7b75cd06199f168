// A step of the text font size as Control + and Control - take it, at the top
// of the range (150 points) with 200 000 lines in the main output: new
// glyphs, the re-wrap of every line and the record updated. Goal < 35 ms.
#include "bench/bench_toolkit.h"
#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/main_display.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <wx/app.h>

namespace {

void BM_font_step_at_150_points(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    if (!text_font) create_client_fonts();
    set_system_audio(0);
    setenv("QUELLMOOR_HOST", "no-such-host.invalid", 1);
    current_config().set_defaults();
    vond_mw *mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    mw->run_pending_settings_work();
    const int lines = int(state.range(0));
    std::string text;
    for (int i = 0; i < lines; i++) {
        text += "\x1b[1;3" + std::to_string(1 + i % 7) +
                "mThe goblin swings at you and misses wildly.\x1b[0m A cold wind blows "
                "from the north.\r\n";
        if (text.size() > 9000) {
            mw->main_output->display_socket_data(text.data(), int(text.size()));
            text.clear();
        }
    }
    mw->main_output->display_socket_data(text.data(), int(text.size()));
    mw->main_output->flush_partial_line();
    vond_ansi_display::work_backlogs();
    mw->set_text_font_size(149);
    int i = 0;
    for (auto _ : state)
        mw->set_text_font_size(++i % 2 ? 150 : 149);
    mw->set_text_font_size(8);
    mw->exit_countdown = 0;
    mw->Destroy();
    wxTheApp->ProcessIdle();
    unsetenv("QUELLMOOR_HOST");
}
BENCHMARK(BM_font_step_at_150_points)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
