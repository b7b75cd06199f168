// The scrollback under load, what players feel most: ingestion speed from
// display_socket_data through the ANSI parser into the text control (goal
// >= 50 MB/s plain, >= 20 MB/s with a colour change every ~8 bytes);
// appending, rendering the visible page and scrolling at 1 000 and 200 000
// lines (should cost the same); re-wrapping 200 000 lines after a width
// change (goal < 200 ms); resident bytes per typical 80-character line (goal
// < 3x the raw text); and the longest tick while a 20 MB flood is worked off
// (goal <= 50 ms).
#include "bench/bench_toolkit.h"
#include "display/ansi_display.h"
#include "display/glyph_font.h"
#include "display/text_control.h"
#include "tests/support/test_display_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

namespace {

// Made on the first call and shared by every bench window; it is never deleted, so it outlives
// each frame that draws with it.
vond_glyph_font *bench_font() {
    static vond_glyph_font *font =
        new vond_glyph_font(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return font;
}

// A main-output-sized text window in its own frame.
struct bench_window {
    // The display is sized to 900 by 600 inside a 1000 by 700 frame, about the size of a main
    // output window.
    bench_window() {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
        display = new vond_ansi_display(frame, host, wxID_ANY, "bench");
        display->set_font(bench_font());
        display->set_size(0, 0, 900, 600);
    }
    // Deleting the frame also destroys the display, which is its child window, so the display is
    // not deleted here.
    ~bench_window() { delete frame; }
    // Declared before the frame pointers and destroyed after the destructor body has run, so the
    // host outlives the display that was handed it.
    test_display_host host;
    wxFrame *frame;
    vond_ansi_display *display;
};

// Typical game text: 80-character lines with a colour change or two.
std::string typical_lines(int count) {
    std::string out;
    const char *words[] = {"the ",    "goblin ",  "swings ", "at ",   "you ",  "and ",
                           "misses ", "wildly. ", "A ",      "cold ", "wind ", "blows "};
    for (int i = 0; i < count; ++i) {
        // Every third line starts bold red and the others reset. These escape bytes do not count
        // toward the 78 visible characters.
        std::string line = (i % 3 == 0) ? "\x1b[1m\x1b[31m" : "\x1b[0m";
        size_t visible = 0;
        // Each line starts at word i, so neighbouring lines differ. The last word is cut to fit:
        // for i = 0 the words reach 73 characters, "swings " would make 80, so it is cut to 5 and
        // the line holds exactly 78.
        for (int w = i; visible < 78; ++w) {
            std::string word = words[w % 12];
            if (visible + word.size() > 78) word.resize(78 - visible);
            line += word;
            visible += word.size();
        }
        out += line + "\r\n";
    }
    return out;
}

std::string plain_text(size_t bytes) {
    std::string out;
    while (out.size() < bytes)
        out += "You see a narrow passage leading north into the dark, damp cave system here.\n";
    // Trims the last repeated sentence so the text is exactly the requested size.
    out.resize(bytes);
    return out;
}

std::string colour_dense_text(size_t bytes) {
    std::string out;
    int i = 0;
    while (out.size() < bytes) {
        // Each group is a five-byte colour escape and eight letters, which gives a colour change
        // every 13 bytes, with a newline after every ninth group.
        out += "\x1b[3" + std::to_string(1 + i % 7) + "m" + "abcdefgh";
        if (++i % 9 == 0) out += "\n";
    }
    out.resize(bytes);
    return out;
}

// Passes the text on in pieces of at most 10 000 bytes, with the last piece taking the remainder.
void feed(vond_ansi_display *d, const std::string &text) {
    for (size_t at = 0; at < text.size(); at += 10000) {
        size_t n = std::min<size_t>(10000, text.size() - at);
        d->display_socket_data(text.data() + at, static_cast<int>(n));
    }
}

void ingest(benchmark::State &state, const std::string &text) {
    if (!toolkit_ready()) {
        state.SkipWithError("no X display");
        return;
    }
    bench_window w;
    int64_t bytes = 0, rounds = 0;
    for (auto _ : state) {
        // Every 64th round the scrollback is cleared with timing paused, so it does not keep
        // growing across rounds and the clear is not counted.
        if (++rounds % 64 == 0) {
            state.PauseTiming();
            w.display->clear();
            state.ResumeTiming();
        }
        feed(w.display, text);
        bytes += static_cast<int64_t>(text.size());
    }
    // Reports the bytes fed in all rounds, which the library turns into MB/s.
    state.SetBytesProcessed(bytes);
}

void BM_ingest_plain(benchmark::State &state) {
    // Static, so the 1 MiB text is built once and not inside any timed run.
    static const std::string text = plain_text(1 << 20);
    ingest(state, text);
}
BENCHMARK(BM_ingest_plain)->Unit(benchmark::kMillisecond);

void BM_ingest_colour_every_8_bytes(benchmark::State &state) {
    static const std::string text = colour_dense_text(1 << 20);
    ingest(state, text);
}
BENCHMARK(BM_ingest_colour_every_8_bytes)->Unit(benchmark::kMillisecond);

// A window holding `lines` typical lines.
bench_window *filled_window(int lines) {
    // The caller owns the window. It is refreshed after the fill so measuring starts from a drawn
    // page.
    bench_window *w = new bench_window();
    feed(w->display, typical_lines(lines));
    w->display->refresh_display();
    return w;
}

void BM_append_line(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    std::unique_ptr<bench_window> w(filled_window(static_cast<int>(state.range(0))));
    const std::string line = typical_lines(1);
    for (auto _ : state)
        w->display->display_socket_data(line.data(), static_cast<int>(line.size()));
}
BENCHMARK(BM_append_line)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_render_visible_page(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    std::unique_ptr<bench_window> w(filled_window(static_cast<int>(state.range(0))));
    vond_textctrl *c = w->display->textctrl;
    for (auto _ : state) {
        c->repaint_all = 1;
        c->render(c->backing_bitmap());
    }
}
BENCHMARK(BM_render_visible_page)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_scroll_and_render(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    std::unique_ptr<bench_window> w(filled_window(static_cast<int>(state.range(0))));
    vond_textctrl *c = w->display->textctrl;
    w->display->scroll_lock();
    int i = 0;
    for (auto _ : state) {
        // Odd rounds scroll up 3 lines and even rounds down 2, so every two rounds the view drifts
        // one line toward older text.
        if (++i % 2)
            w->display->scroll_up(3);
        else
            w->display->scroll_down(2);
        c->render(c->backing_bitmap());
    }
}
BENCHMARK(BM_scroll_and_render)->Arg(1000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_rewrap_after_width_change(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    std::unique_ptr<bench_window> w(filled_window(static_cast<int>(state.range(0))));
    int i = 0;
    for (auto _ : state)
        w->display->set_size(0, 0, (++i % 2) ? 500 : 900, 600);
}
BENCHMARK(BM_rewrap_after_width_change)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_resident_bytes_per_line(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    const int lines = 100000;
    const std::string text = typical_lines(lines);
    double per_line = 0;
    for (auto _ : state) {
        // A fresh window in each round, so resident growth around the feed reflects only these
        // lines. The ratio divides by 80, a line's 78 visible characters plus CR and LF.
        bench_window w;
        long before = resident_bytes();
        feed(w.display, text);
        long after = resident_bytes();
        per_line = double(after - before) / lines;
    }
    state.counters["bytes_per_line"] = per_line;
    state.counters["ratio_to_raw_80"] = per_line / 80.0;
}
BENCHMARK(BM_resident_bytes_per_line)->Iterations(1)->Unit(benchmark::kMillisecond);

// 20 MB arrives in one pass; each tick then gets the main window's 12 ms
// budget. Reports the longest tick and how many ticks the display took to
// catch up.
void BM_flood_20mb_longest_tick(benchmark::State &state) {
    if (!toolkit_ready()) return state.SkipWithError("no X display");
    // Assumes about 90 bytes a line, so about 233 000 lines, close to 20 MB with the colour
    // escapes.
    const std::string text = typical_lines(20 * 1024 * 1024 / 90);
    using clock = std::chrono::steady_clock;
    double longest = 0;
    int ticks = 0;
    for (auto _ : state) {
        bench_window w;
        longest = 0;
        ticks = 0;
        auto start = clock::now();
        // The first tick also includes feeding the whole flood. Its time seeds longest, and it is
        // not counted in ticks.
        vond_ansi_display::begin_intake_tick(12);
        feed(w.display, text);
        vond_ansi_display::work_backlogs();
        vond_ansi_display::end_intake_tick();
        longest = std::chrono::duration<double, std::milli>(clock::now() - start).count();
        state.counters["first_tick_ms"] = longest;
        // Further 12 ms ticks run until the display has no backlog. Each tick is counted and
        // timed.
        while (w.display->backlog_bytes()) {
            start = clock::now();
            vond_ansi_display::begin_intake_tick(12);
            vond_ansi_display::work_backlogs();
            vond_ansi_display::end_intake_tick();
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(clock::now() - start).count());
            ++ticks;
        }
    }
    state.counters["longest_tick_ms"] = longest;
    state.counters["ticks_to_catch_up"] = ticks;
}
BENCHMARK(BM_flood_20mb_longest_tick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
