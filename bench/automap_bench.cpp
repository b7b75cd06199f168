// The automap: painting a full map after a message (goal under 2 ms at the
// default cell size 9), one animation frame with the compass (goal under
// 0.5 ms; under 1 ms at the largest cell size, 41), and how many 20 ms
// animation ticks a burst of ten queued moves takes to catch up (goal: 50
// ticks, one second).
#include "bench/bench_toolkit.h"
#include "display/automap_window.h"
#include "tests/support/test_display_host.h"
#include "tests/display/automap_test_support.h"

#include <benchmark/benchmark.h>

#include <string>
#include <wx/frame.h>

namespace {

// Every room present, roads and trails, walls, marks and both diagonals.
std::string full_map(char move, int variant) {
    map_message m;
    m.move = move;
    for (int y = 1; y <= 21; y += 2)
        for (int x = 1; x <= 21; x += 2)
            m.set_room(x, y, 1 + (x * 3 + y * 5 + variant) % 34,
                       (x + y) % 4 == 0 ? room_road
                                        : room_trail | ((x * y) % 7 == 0 ? room_star : 0),
                       1 + (x * 11 + y * 7 + variant) % 60);
    for (int y = 1; y <= 21; y += 2)
        for (int x = 2; x <= 20; x += 2)
            m.set_link(x, y, (x + y) % 7 == 0 ? 4 : ((x + y) % 5 == 0 ? 2 : 1));
    for (int y = 2; y <= 20; y += 2)
        for (int x = 1; x <= 21; x += 2)
            m.set_link(x, y, (x + y) % 9 == 0 ? 4 : ((x + y) % 5 == 0 ? 3 : 1));
    for (int y = 2; y <= 20; y += 2)
        for (int x = 2; x <= 20; x += 2)
            m.set_corner(x, y, (x * y) % 3 == 0 ? 4 : 1, (x + y) % 4 == 0 ? 4 : 2);
    return m.text();
}

struct automap_fixture {
    automap_fixture(int cell_size) {
        host.playing = 1;
        frame = new wxFrame(nullptr, wxID_ANY, "automap bench");
        panel = new vond_automap_window(frame, host, wxID_ANY, "main automap");
        panel->set_map_size(cell_size);
        map = panel->renderer;
        const std::string text = full_map('Z', 0);
        map->process_socket_data(text.c_str(), int(text.size()));
    }
    ~automap_fixture() { delete frame; }
    test_display_host host;
    wxFrame *frame;
    vond_automap_window *panel;
    vond_automap_renderer *map;
};

void BM_automap_rebuild(benchmark::State &state) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display");
        return;
    }
    automap_fixture f(int(state.range(0)));
    for (auto _ : state) {
        f.map->rebuild_map_bitmap();
        benchmark::DoNotOptimize(f.map->map_bitmap().pixel_data());
    }
}
BENCHMARK(BM_automap_rebuild)->Arg(9)->Arg(41)->Unit(benchmark::kMicrosecond);

void BM_automap_frame_with_compass(benchmark::State &state) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display");
        return;
    }
    automap_fixture f(int(state.range(0)));
    f.map->pointer_inside = 1;
    f.map->exit_mask = 0x3ff;
    vond_bitmap &view = f.map->backing_bitmap();
    int i = 0;
    for (auto _ : state) {
        f.map->scroll_x = (i++ % 9) - 4;
        f.map->render(view);
        benchmark::DoNotOptimize(view.pixel_data());
    }
    f.map->scroll_x = 0;
}
BENCHMARK(BM_automap_frame_with_compass)->Arg(9)->Arg(41)->Unit(benchmark::kMicrosecond);

// Not a timing: the animation ticks (20 ms each) a burst of ten moves, each
// with a scroll and a pulse, takes until the last map is in place.
void BM_automap_ten_queued_moves(benchmark::State &state) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display");
        return;
    }
    automap_fixture f(9);
    const char moves[] = "ABCDEFGHAB";
    int ticks = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; i++) {
            std::string text = full_map(moves[i], i) + "A";
            f.map->process_socket_data(text.c_str(), int(text.size()));
        }
        ticks = 0;
        while (f.map->animating && ticks < 1000) {
            f.map->animate();
            ticks++;
        }
    }
    state.counters["ticks"] = ticks;
    state.counters["animation_ms"] = ticks * 20;
}
BENCHMARK(BM_automap_ten_queued_moves)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
