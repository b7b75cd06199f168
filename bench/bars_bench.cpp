// The bars and the group display at the main window's size: a stats bar with
// a health maximum of 2^31-1 renders well under 1 ms (its ticks cost the
// width, not the maximum), a status bar under 0.2 ms, the sky display and a
// full group display well under a millisecond.
#include "bench/bench_toolkit.h"
#include "client/client_fonts.h"
#include "display/group_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "tests/support/test_display_host.h"

#include <benchmark/benchmark.h>

#include <string>
#include <wx/frame.h>

namespace {

// Shared setup: fonts are made only while ui_font is unset, so later fixtures reuse them, and each
// widget gets a 1000 by 700 parent frame. The benchmarks never delete their widgets; they go with
// the frame.
struct bars_fixture {
    bars_fixture() {
        if (!ui_font) create_client_fonts();
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
    }
    ~bars_fixture() { delete frame; }
    test_display_host host;
    wxFrame *frame;
};

void BM_stats_bar_render_hp_max_int32(benchmark::State &state) {
    // Real fonts need the toolkit; returning the void SkipWithError call both skips and leaves.
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    bars_fixture f;
    vond_stats_bar *bar = new vond_stats_bar(f.frame, f.host, wxID_ANY, "main status display");
    bar->set_ui_font(ui_font);
    // The chained assignment sets all three flags to 1.
    bar->show_points = bar->show_exp = bar->show_enemy = 1;
    bar->border_mask = 15;
    // The bar is sized to match the 984 by 42 target below, so a render covers it exactly.
    bar->set_size(0, 0, 984, 42);
    // 1073741824 is 2^30, about half the maximum, so the health bar is drawn partly filled while
    // mana and move are full.
    bar->hp = 1073741824;
    bar->hp_max = bar->mana_max = bar->move_max = 2147483647;
    bar->mana = bar->move = 2147483647;
    bar->exp[0] = 600;
    bar->exp[1] = 300;
    // The target is allocated once, outside the loop, so the timing holds only the render.
    vond_bitmap target(984, 42);
    for (auto _ : state) {
        bar->render(target);
        // Using the pixels keeps the compiler from dropping the render as unused.
        benchmark::DoNotOptimize(target.pixel_data());
    }
}
BENCHMARK(BM_stats_bar_render_hp_max_int32)->Unit(benchmark::kMicrosecond);

void BM_status_bar_render(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    bars_fixture f;
    vond_status_bar *bar = new vond_status_bar(f.frame, f.host, wxID_ANY, "main status bar");
    bar->set_ui_font(ui_font);
    bar->set_size(0, 0, 984, 21);
    // One ping sample and the icon and sky strings give the bar content to draw; the strings are
    // passed as they stand.
    bar->add_ping_sample(87);
    bar->update_sky_display("110 2 1140 7:00 pm");
    bar->set_icons("11111");
    vond_bitmap target(984, 21);
    for (auto _ : state) {
        bar->render(target);
        benchmark::DoNotOptimize(target.pixel_data());
    }
}
BENCHMARK(BM_status_bar_render)->Unit(benchmark::kMicrosecond);

void BM_sky_display_render_at_night(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    bars_fixture f;
    vond_sky_display *sky = new vond_sky_display(f.frame, wxID_ANY, "sky");
    sky->set_state(1, 1, 0, 0, 1140);
    // The sky display gets no set_size here; only the 600 by 19 target bounds its drawing.
    vond_bitmap target(600, 19);
    for (auto _ : state) {
        sky->render(target);
        benchmark::DoNotOptimize(target.pixel_data());
    }
}
BENCHMARK(BM_sky_display_render_at_night)->Unit(benchmark::kMicrosecond);

void BM_group_display_update_and_render_at_the_row_cap(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    bars_fixture f;
    vond_group_display *group =
        new vond_group_display(f.frame, f.host, wxID_ANY, "main group display");
    group->set_ui_font(ui_font);
    // The height of 1 is only the starting size; the 1200-row target gives the rows room.
    group->set_size(0, 0, 160, 1);
    // The longest payload the tag parser passes.
    std::string payload;
    // Each row is 26 bytes. The loop runs while size + 12 < 14999; at 576 rows (14976 bytes) it
    // still holds, so one more row is added, ending at 577 rows and 15002 bytes.
    while (payload.size() + 12 < 14999)
        payload += "70 100 3 40 99 100 Member\n";
    vond_bitmap target(160, 1200);
    for (auto _ : state) {
        // Each iteration parses the whole payload again and then renders, so both are in the
        // timing.
        group->parse_update(payload.c_str());
        group->render(target);
        benchmark::DoNotOptimize(target.pixel_data());
    }
}
BENCHMARK(BM_group_display_update_and_render_at_the_row_cap)->Unit(benchmark::kMicrosecond);

} // namespace
