// Channel text under load: every chunk between "chdiv" and "chudiv" goes to
// its channel's pane and to the "(all)" pane (goal >= 35 MB/s of channel
// text). The background rebuild at 1024 by 768 for each pattern, including
// the one conversion for the screen (goal < 5 ms).
#include "bench/bench_toolkit.h"
#include "client/background_painter.h"
#include "display/bitmap.h"
#include "display/channel_window.h"
#include "display/glyph_font.h"
#include "display/screen_image.h"
#include "tests/support/test_display_host.h"

#include <benchmark/benchmark.h>

#include <string>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

namespace {

vond_glyph_font *bench_font() {
    static vond_glyph_font *font =
        new vond_glyph_font(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return font;
}

void BM_channel_text(benchmark::State &state) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display");
        return;
    }
    test_display_host host;
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
    vond_channel_window *window = new vond_channel_window(frame, host);
    window->change_font(bench_font());
    window->set_ui_font(bench_font());
    window->set_geometry(0, 0, 900, 300);
    window->set_shown(1);
    std::string text;
    while (text.size() < (1u << 20))
        text += "\x1b[1;36mBob gossips, 'Anyone seen the old mill past the river? I am lost.'\n";
    int64_t bytes = 0, rounds = 0;
    for (auto _ : state) {
        if (++rounds % 64 == 0) {
            state.PauseTiming();
            window->clear();
            state.ResumeTiming();
        }
        window->set_divert_channel("gossip");
        for (size_t at = 0; at < text.size(); at += 10000) {
            const size_t n = std::min<size_t>(10000, text.size() - at);
            window->display_socket_data(text.data() + at, int(n));
        }
        window->clear_divert_channel();
        bytes += int64_t(text.size());
    }
    state.SetBytesProcessed(bytes);
    delete window;
    delete frame;
}
BENCHMARK(BM_channel_text)->Unit(benchmark::kMillisecond);

void BM_background_rebuild_1024x768(benchmark::State &state) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display");
        return;
    }
    const background_colours colours{{200, 200, 255}, {90, 90, 160}, {30, 30, 70}};
    const int style = int(state.range(0));
    wxBitmap target(1024, 768);
    wxMemoryDC dc(target);
    vond_screen_image screen;
    for (auto _ : state) {
        vond_bitmap bitmap(1024, 768);
        paint_background(bitmap, style, colours);
        // The one conversion for the screen that each rebuild costs.
        screen.paint(bitmap, dc);
    }
}
BENCHMARK(BM_background_rebuild_1024x768)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

} // namespace
