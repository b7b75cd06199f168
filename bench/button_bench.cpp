// Buttons: re-theming 60 labelled buttons (switch and rebuild every image)
// should take well under 20 ms, and one button's redraw (render into its back
// buffer and blit) well under 0.2 ms.
#include "bench/bench_toolkit.h"
#include "display/colour_themes.h"
#include "display/command_button.h"
#include "display/glyph_font.h"
#include "tests/support/test_display_host.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

namespace {

// One font, made on the first call and kept for the life of the process, shared by every button.
vond_glyph_font *bench_ui_font() {
    static vond_glyph_font *font =
        new vond_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return font;
}

struct button_window {
    button_window() {
        frame = new wxFrame(nullptr, wxID_ANY, "button bench");
        // 60 buttons, each 26 high, stacked 28 apart, so a 2-pixel gap lies between neighbours;
        // the last starts at 59 * 28 = 1652.
        for (int i = 0; i < 60; ++i) {
            vond_command_button *b = new vond_command_button(frame, host);
            b->set_ui_font(bench_ui_font());
            b->set_size(0, i * 28, 97, 26);
            b->set_command(("Hint number " + std::to_string(i)).c_str(), "look", 1);
            buttons.push_back(b);
        }
    }
    ~button_window() { delete frame; }
    test_display_host host;
    wxFrame *frame;
    std::vector<vond_command_button *> buttons;
};

void BM_retheme_60_buttons(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    button_window w;
    int i = 0;
    for (auto _ : state) {
        // Odd i picks grey and even i blue, so every iteration really switches theme before the
        // images are rebuilt.
        switch_button_theme(++i % 2 ? theme_grey : theme_blue);
        for (vond_command_button *b : w.buttons)
            b->build_images();
    }
    // Restores blue afterwards, so benchmarks that run later start from that theme.
    switch_button_theme(theme_blue);
}
BENCHMARK(BM_retheme_60_buttons)->Unit(benchmark::kMillisecond);

void BM_button_redraw(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    button_window w;
    vond_command_button *b = w.buttons[0];
    // A 24-bit bitmap the button's size stands in for the screen that the blit reaches.
    wxBitmap screen(97, 26, 24);
    wxMemoryDC dc(screen);
    for (auto _ : state) {
        b->render(b->backing_bitmap());
        b->backing_bitmap().blit_to(dc, 0, 0);
    }
}
BENCHMARK(BM_button_redraw)->Unit(benchmark::kMicrosecond);

} // namespace
