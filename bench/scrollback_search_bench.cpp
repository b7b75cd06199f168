// Find in the scrollback: each step the player takes (a key typed, Enter,
// Shift+Enter) against 200 000 and 1 000 000 held lines, with text still
// arriving between steps (goal: every step, the worst included, under
// 50 ms), and the memory the search adds (goal: at most a tenth more).
// Counters: median_ms and worst_ms per step, total_ms (the median time from
// the step's start until its total is known, counted on after the step as
// the find bar's timer does), store_MB (the scrollback held) and added_MB
// (resident growth across all the steps).
#include "display/scrollback_search.h"

#include "bench/bench_toolkit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Game text of about 80 characters a line in a few colours, wrapped at a
// main output's width; "Ayla tells you" comes once in 5 000 lines.
void fill(vond_text_line_store &store, int lines) {
    int32_t widths[256] = {};
    for (int c = 32; c < 127; ++c)
        widths[c] = 8;
    store.set_glyph_widths(widths);
    store.set_wrap(1, 600);
    const char *words[] = {"the ",    "goblin ",  "swings ", "at ",   "you ",  "and ",
                           "misses ", "wildly. ", "A ",      "cold ", "wind ", "blows "};
    std::string line;
    for (int i = 0; i < lines; ++i) {
        line.clear();
        if (i % 5000 == 2500) line = "Ayla tells you, 'meet me at the gate'";
        for (int w = i; line.size() < 78; ++w)
            line += words[w % 12];
        line += '\n';
        store.append(line.data(), line.size(), i % 3 ? 0xC0C0C0 : 0xFF4040);
    }
}

void arrive(vond_text_line_store &store, int step) {
    char line[96];
    const int n =
        snprintf(line, sizeof line, "A new line %d arrives while the player reads.\n", step);
    store.append(line, static_cast<size_t>(n), 0xC0C0C0);
}

enum step_kind { typing, enter_older, shift_enter_newer, typing_not_found };

void BM_find_step(benchmark::State &state) {
    const int lines = static_cast<int>(state.range(0));
    const step_kind kind = static_cast<step_kind>(state.range(1));
    vond_text_line_store store;
    fill(store, lines);
    vond_scrollback_search search(store);
    const long before = resident_bytes();
    // Typing builds the pattern a letter at a time; Enter and Shift+Enter
    // step from a match in the middle of the history.
    const std::string typed = kind == typing_not_found ? "dragon breath" : "ayla tells";
    if (kind == enter_older || kind == shift_enter_newer) {
        search.search("tells you");
        for (int k = 0; k < 100; ++k)
            search.older();
    }
    std::vector<double> ms, total_ms;
    int step = 0;
    for (auto _ : state) {
        arrive(store, step);
        const auto start = std::chrono::steady_clock::now();
        switch (kind) {
        case typing:
        case typing_not_found:
            search.search(typed.substr(0, 1 + step % typed.size()));
            break;
        case enter_older:
            if (!search.older()) search.search("tells you");
            break;
        case shift_enter_newer:
            if (!search.newer()) search.search("tells you");
            break;
        }
        search.text_arrived();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        while (!search.count_more(uint64_t(1) << 20)) {
        }
        total_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        benchmark::DoNotOptimize(search.match_total());
        ++step;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(total_ms.begin(), total_ms.end());
    state.counters["total_ms"] = total_ms.empty() ? 0 : total_ms[total_ms.size() / 2];
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.empty() ? 0 : ms.back();
    state.counters["store_MB"] = static_cast<double>(store.memory_bytes()) / 1e6;
    state.counters["added_MB"] = static_cast<double>(resident_bytes() - before) / 1e6;
}
BENCHMARK(BM_find_step)
    ->ArgsProduct({{200000, 1000000}, {typing, enter_older, shift_enter_newer, typing_not_found}})
    ->ArgNames({"lines", "step"})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

} // namespace
