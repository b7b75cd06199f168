// Drawing primitives on a window-sized back buffer: a full fill should run at
// memory bandwidth, a star sky and a compass well under a millisecond, and a
// 100-character text line well under 50 microseconds.
#include "bench/bench_toolkit.h"
#include "display/bitmap.h"
#include "display/glyph_font.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/init.h>

namespace {

// All bitmap benchmarks draw on a buffer of this one window size.
const int width = 1000, height = 700;

void BM_bitmap_full_fill(benchmark::State &state) {
    vond_bitmap b(width, height);
    int i = 0;
    for (auto _ : state) {
        // The red channel follows i, masked to 0..255, so each fill writes a colour that differs
        // from the last.
        b.Clear(vond_rgb{i & 255, 20, 30});
        benchmark::DoNotOptimize(b.pixel_data());
        ++i;
    }
    // Counts 4 bytes per pixel: 1000 * 700 * 4 = 2 800 000 bytes per fill.
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_bitmap_full_fill);

void BM_bitmap_star_sky_200(benchmark::State &state) {
    vond_bitmap b(width, height);
    b.Clear(vond_rgb{0, 0, 40});
    // A fixed seed gives the same 200 stars on every run, so results compare.
    std::mt19937 rng(3);
    struct star {
        int x, y, r, bright;
    };
    std::vector<star> stars(200);
    for (auto &s : stars)
        s = {int(rng() % width), int(rng() % height), int(rng() % 3), int(128 + rng() % 128)};
    for (auto _ : state) {
        for (const auto &s : stars) {
            vond_rgb c{s.bright, s.bright, s.bright};
            // Radius-0 stars are single pixels, the rest filled circles.
            if (s.r == 0)
                b.SetPixel(s.x, s.y, c);
            else
                b.DrawFilledCircle(s.x, s.y, s.r, c);
        }
        benchmark::DoNotOptimize(b.pixel_data());
    }
}
BENCHMARK(BM_bitmap_star_sky_200);

void BM_bitmap_compass_10_polygons(benchmark::State &state) {
    vond_bitmap b(width, height);
    b.Clear(vond_rgb{0, 0, 0});
    // Ten arrow heads around a centre, each a five-point polygon.
    std::vector<std::vector<vond_point>> arrows;
    for (int k = 0; k < 10; ++k) {
        // k steps 36 degrees; at(radius, turn) is the point at that distance from (60, 60). For k
        // = 0, at(8, 0) is (68, 60) and the tip at(55, 0) is (115, 60).
        double a = k * 2 * M_PI / 10;
        auto at = [&](double radius, double turn) {
            return vond_point{int(60 + radius * std::cos(a + turn)),
                              int(60 + radius * std::sin(a + turn))};
        };
        arrows.push_back({at(8, 0), at(30, -0.25), at(55, 0), at(30, 0.25), at(12, 0.1)});
    }
    for (auto _ : state) {
        for (const auto &p : arrows)
            b.DrawPolygon(int(p.size()), p.data(), 400, 300, vond_rgb{255, 255, 255},
                          vond_rgb{200, 40, 40});
        benchmark::DoNotOptimize(b.pixel_data());
    }
}
BENCHMARK(BM_bitmap_compass_10_polygons);

const char line_100[] = "The troll hits you very hard. You are bleeding! North, east and down lead "
                        "on from here; 42 gold.";

// Glyph by glyph through DrawTextGlyph, without the toolkit: made-up glyphs
// of a typical 8-point size (7 by 14) with coverage on every pixel, a worst
// case. DrawText itself (below) mixes through a per-call colour table.
void BM_bitmap_text_glyph_by_glyph_100(benchmark::State &state) {
    // One 7 by 14 glyph per 7-bit code, 128 in all.
    std::vector<std::unique_ptr<vond_bitmap>> glyphs;
    for (int c = 0; c < 128; ++c) {
        glyphs.emplace_back(new vond_bitmap(7, 14));
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 7; ++x)
                glyphs.back()->SetPixel(x, y, 0, ((x * 37 + y * 11 + c) * 13) & 255, 0);
    }
    vond_bitmap b(width, height);
    b.Clear(vond_rgb{0, 0, 0});
    for (auto _ : state) {
        int x = 2;
        // x steps by the glyph width of 7, and masking with 0x7F keeps any byte inside the 128
        // glyphs.
        for (const char *p = line_100; *p; ++p, x += 7)
            b.DrawTextGlyph(*glyphs[*p & 0x7F], x, 300, vond_rgb{200, 200, 200}, vond_rgb{0, 0, 0});
        benchmark::DoNotOptimize(b.pixel_data());
    }
}
BENCHMARK(BM_bitmap_text_glyph_by_glyph_100);

void BM_bitmap_draw_text_100_font(benchmark::State &state) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display for fonts");
        return;
    }
    // A real toolkit font, so this one skips without a display.
    vond_glyph_font font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                         "DejaVu Sans Mono");
    vond_bitmap b(width, height);
    b.Clear(vond_rgb{0, 0, 0});
    for (auto _ : state) {
        b.DrawText(font, line_100, 2, 300, vond_rgb{200, 200, 200}, vond_rgb{0, 0, 0});
        benchmark::DoNotOptimize(b.pixel_data());
    }
}
BENCHMARK(BM_bitmap_draw_text_100_font);

void BM_bitmap_to_toolkit_for_paint(benchmark::State &state) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display for toolkit bitmaps");
        return;
    }
    vond_bitmap b(width, height);
    b.Clear(vond_rgb{10, 20, 30});
    // Each iteration does one full conversion of the 1000 by 700 buffer into a toolkit bitmap.
    for (auto _ : state)
        benchmark::DoNotOptimize(b.to_wx_bitmap());
}
BENCHMARK(BM_bitmap_to_toolkit_for_paint);

} // namespace
