#include "display/text_line_store.h"

#include "display/packed_offsets.h"

#include <gmock/gmock.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every printable character 10 pixels wide; control bytes and codes of 128
// and above have no width.
struct store_fixture {
    explicit store_fixture(int width, int wrap = 1) {
        int32_t widths[256] = {};
        for (int c = 32; c <= 126; ++c)
            widths[c] = 10;
        store.set_glyph_widths(widths);
        store.set_wrap(wrap, width);
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i <= store.last_line(); ++i) {
            const vond_textctrl_line_ref ln = store.line(i);
            out.emplace_back(store.text_at(ln->start), ln->length);
        }
        return out;
    }
    vond_text_line_store store;
};

using lines_t = std::vector<std::string>;

struct wrap_case {
    const char *name;
    int width;
    const char *text;
    lines_t expected;
};

TEST(text_line_store, word_wrapping_rules) {
    const wrap_case cases[] = {
        // The test is "reaches or passes": a line exactly as wide is broken.
        {"exact_width_breaks", 50, "aaaaa", {"aaaa", "a"}},
        {"narrower_stays", 50, "aaaa", {"aaaa"}},
        {"after_last_blank_before_the_edge", 100, "aaa bbb ccc", {"aaa bbb ", "ccc"}},
        {"long_word_is_broken_again_and_again", 50, "abcdefghijkl", {"abcd", "efgh", "ijkl"}},
        // A blank that itself reaches the edge is no break candidate.
        {"blank_at_the_edge_is_not_a_candidate", 50, "aaaa bb", {"aaaa", " bb"}},
        {"narrower_than_one_glyph_never_breaks", 5, "abc def", {"abc def"}},
        {"zero_width_never_breaks", 0, "abc def", {"abc def"}},
        {"carriage_returns_have_no_width", 50, "ab\r\rcd", {"ab\r\rcd"}},
        {"line_feeds_end_lines", 1000, "a\n\nb\n", {"a", "", "b", ""}},
        {"each_paragraph_wraps_alone", 50, "aaa aa\nbb", {"aaa ", "aa", "bb"}},
    };
    for (const wrap_case &c : cases) {
        store_fixture f(c.width);
        f.store.append(c.text, strlen(c.text), 0);
        EXPECT_EQ(c.expected, f.lines()) << c.name;
    }
}

TEST(text_line_store, line_flags_and_counts) {
    store_fixture f(50);
    EXPECT_EQ(3, f.store.append("abcdefg\nxy\n", 11, 0)); // one wrap, two line feeds
    ASSERT_EQ(3, f.store.last_line());
    EXPECT_EQ(0u, f.store.line(0)->ends_with_newline); // ended by wrapping
    EXPECT_EQ(1u, f.store.line(1)->ends_with_newline);
    EXPECT_EQ(1u, f.store.line(2)->ends_with_newline);
    EXPECT_EQ(0u, f.store.line(3)->ends_with_newline); // unfinished
    EXPECT_EQ(nullptr, f.store.line(4));
    EXPECT_EQ(nullptr, f.store.line(-1));

    store_fixture off(50, 0);
    off.store.append("abcdefghij", 10, 0);
    EXPECT_EQ(lines_t{"abcdefghij"}, off.lines());
}

// However the text arrives, in one piece or many, and however often it is
// re-wrapped, the lines are the same.
TEST(text_line_store, pieces_and_rewrap_give_the_same_lines_as_one_append) {
    std::mt19937 rng(7);
    const char alphabet[] = "abc de\n\r";
    for (int round = 0; round < 40; ++round) {
        std::string text;
        int n = 1 + rng() % 400;
        for (int i = 0; i < n; ++i)
            text += alphabet[rng() % (sizeof(alphabet) - 1)];
        int width = 5 + rng() % 120;
        store_fixture whole(width), pieces(width), rewrapped(width * 2);
        whole.store.append(text.data(), text.size(), 0);
        for (size_t at = 0; at < text.size();) {
            size_t len = std::min<size_t>(1 + rng() % 9, text.size() - at);
            pieces.store.append(text.data() + at, len, 0);
            at += len;
        }
        rewrapped.store.append(text.data(), text.size(), 0);
        rewrapped.store.set_wrap(1, width);
        rewrapped.store.rewrap();
        EXPECT_EQ(whole.lines(), pieces.lines()) << text;
        EXPECT_EQ(whole.lines(), rewrapped.lines()) << text;
    }
}

TEST(text_line_store, colours_are_runs_over_the_text) {
    store_fixture f(1000);
    f.store.append("ab", 2, 0xff0000);
    f.store.append("cd", 2, 0xff0000); // same colour: the run goes on
    f.store.append("ef", 2, 0x00ff00);
    EXPECT_EQ(2u, f.store.run_count());
    uint64_t end = 0;
    EXPECT_EQ(0xff0000u, f.store.colour_at(3, &end));
    EXPECT_EQ(4u, end);
    EXPECT_EQ(0x00ff00u, f.store.colour_at(5, &end));
    EXPECT_EQ(UINT64_MAX, end);
}

TEST(text_line_store, long_text_is_kept_whole_and_clear_starts_over) {
    store_fixture f(0);
    std::string text(200000, 'x');
    f.store.append(text.data(), text.size(), 0);
    EXPECT_EQ(lines_t{text}, f.lines());
    f.store.clear();
    EXPECT_EQ(lines_t{""}, f.lines());
    EXPECT_EQ(0u, f.store.text_bytes());
    f.store.append("a\nb", 3, 0);
    EXPECT_EQ((lines_t{"a", "b"}), f.lines());
}

// Thousands of runs span many blocks and, with more distinct colours than
// the style index holds, the side table too: every run keeps where it starts,
// its colour and its attributes, and colour lookups agree at each boundary.
TEST(text_line_store, runs_keep_start_colour_and_attributes_across_blocks) {
    for (int styles : {3, 70000}) {
        store_fixture f(1000);
        const int count = 70000;
        uint64_t at = 0;
        for (int i = 0; i < count; ++i) {
            std::string piece(1 + i % 5, static_cast<char>('a' + i % 26));
            if (i % 97 == 0) piece += "\n";
            const uint32_t rgb = static_cast<uint32_t>(i % styles) * 7u + 1;
            f.store.append(piece.data(), piece.size(), rgb, (i % 2) ? 4 : 8, '1' + i % 7);
            at += piece.size();
        }
        ASSERT_EQ(static_cast<size_t>(count), f.store.run_count()) << styles;
        uint64_t start = 0;
        for (size_t i = 0; i < f.store.run_count(); ++i) {
            const uint32_t rgb = static_cast<uint32_t>(i % styles) * 7u + 1;
            ASSERT_EQ(start, f.store.run_start(i)) << i;
            ASSERT_EQ(rgb, f.store.run_rgb(i)) << i;
            ASSERT_EQ((i % 2) ? 4 : 8, f.store.run_flags(i)) << i;
            ASSERT_EQ(static_cast<int>('1' + i % 7), f.store.run_code(i)) << i;
            uint64_t end = 0;
            ASSERT_EQ(rgb, f.store.colour_at(start, &end)) << i;
            start += 1 + i % 5 + (i % 97 == 0 ? 1 : 0);
            ASSERT_EQ(i + 1 < f.store.run_count() ? start : UINT64_MAX, end) << i;
        }
        EXPECT_EQ(at, f.store.text_bytes());
        f.store.clear();
        f.store.append("x", 1, 0x123456, 2, '5');
        ASSERT_EQ(1u, f.store.run_count());
        EXPECT_EQ(0x123456u, f.store.run_rgb(0));
        EXPECT_EQ(2, f.store.run_flags(0));
        EXPECT_EQ('5', f.store.run_code(0));
    }
}

// A run goes on while colour and flags stay the same, keeping its first code.
TEST(text_line_store, a_run_splits_on_colour_or_flags_not_on_code) {
    store_fixture f(1000);
    f.store.append("a", 1, 0xff, 0, '7');
    f.store.append("b", 1, 0xff, 0, 0);
    f.store.append("c", 1, 0xff, 4, 0);
    f.store.append("d", 1, 0xfe, 4, 0);
    ASSERT_EQ(3u, f.store.run_count());
    EXPECT_EQ('7', f.store.run_code(0));
    EXPECT_EQ(2u, f.store.run_start(1));
    EXPECT_EQ(4, f.store.run_flags(1));
    EXPECT_EQ(3u, f.store.run_start(2));
}

// Text kept while lines are off, or before the display start, is laid out
// as if it had come with lines on; the hidden start is not shown.
TEST(text_line_store, lines_built_later_match_lines_built_as_text_came) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::string(static_cast<size_t>(i % 23), 'w') + (i % 4 ? " " : "\n");
    store_fixture live(70), later(70);
    live.store.append("\n\n", 2, 0);
    live.store.set_display_start(2);
    live.store.append(text.data(), text.size(), 0);
    later.store.append("\n\n", 2, 0);
    later.store.set_lines_kept(false);
    later.store.set_display_start(2);
    later.store.append(text.data(), text.size(), 0);
    EXPECT_EQ(0, later.store.last_line());
    later.store.set_lines_kept(true);
    EXPECT_EQ(live.lines(), later.lines());
    EXPECT_GT(live.lines().size(), 100u);
    EXPECT_EQ(text.size() + 2, later.store.text_bytes());
}

// Tabs are stored as their blanks; the text as received comes back with
// each tab in place, also where several fall into one stretch.
TEST(text_line_store, received_text_puts_tabs_back) {
    store_fixture f(1000);
    f.store.append("ab", 2, 0);
    f.store.note_tab(2, 6);
    f.store.append("      c", 7, 0);
    f.store.note_tab(9, 8);
    f.store.append("        d", 9, 0);
    EXPECT_FALSE(f.store.has_tabs(0, 2));
    EXPECT_TRUE(f.store.has_tabs(0, 3));
    std::string out;
    EXPECT_TRUE(f.store.received_text(0, f.store.text_bytes(), &out));
    EXPECT_EQ("ab\tc\td", out);
    out.clear();
    EXPECT_FALSE(f.store.received_text(17, 18, &out));
    EXPECT_EQ("d", out);
}

// Long lines (wrapping off) and colour changes far apart put line and run
// starts out of their blocks' reach: every line and run is still where it
// was, also after a re-wrap.
TEST(text_line_store, far_apart_lines_and_runs_keep_their_places) {
    store_fixture f(0, 0);
    lines_t expected;
    std::vector<uint64_t> run_starts;
    for (size_t i = 0; i < 90; ++i) {
        const size_t length = (i % 3 == 0) ? 70000 + i : i % 7;
        std::string text(length, static_cast<char>('a' + i % 26));
        expected.push_back(text);
        run_starts.push_back(f.store.text_bytes());
        text += '\n';
        f.store.append(text.data(), text.size(), static_cast<uint32_t>(i % 2 + 1));
    }
    expected.push_back("");
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(expected, f.lines()) << pass;
        for (int i = 0; i < f.store.last_line(); ++i)
            ASSERT_EQ(1u, f.store.line(i)->ends_with_newline) << i;
        ASSERT_EQ(run_starts.size(), f.store.run_count());
        for (size_t i = 0; i < run_starts.size(); ++i) {
            ASSERT_EQ(run_starts[i], f.store.run_start(i)) << i;
            uint64_t end = 0;
            ASSERT_EQ(i % 2 + 1, f.store.colour_at(run_starts[i], &end)) << i;
            ASSERT_EQ(i + 1 < run_starts.size() ? run_starts[i + 1] : UINT64_MAX, end) << i;
        }
        f.store.rewrap();
    }
}

// Ascending values in a deliberately narrow type and small blocks, so that
// many go to the side list: each reads back as written, through removals,
// replacements and emptying, and the search finds the last one not above.
TEST(packed_offsets, values_read_back_through_changes) {
    std::mt19937 rng(11);
    vond_packed_offsets<uint8_t, 4> packed(1 << 16);
    std::vector<uint64_t> plain;
    auto check = [&](int round) {
        ASSERT_EQ(plain.size(), packed.size()) << round;
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(plain[i], packed[i]) << round << " at " << i;
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(i, packed.last_at_or_below(plain[i])) << round;
            ASSERT_EQ(i ? i - 1 : 0, packed.last_at_or_below(plain[i] - 1)) << round;
        }
    };
    for (int round = 0; round < 6; ++round) {
        uint64_t value = round == 3 ? (uint64_t(1) << 40) : 0;
        for (int i = 0; i < 3000; ++i) {
            const uint32_t step = rng() % 3 == 0 ? rng() % 1000 + 1 : rng() % 30 + 1;
            if (!plain.empty() && rng() % 10 == 0) {
                const uint64_t before = plain.size() > 1 ? plain[plain.size() - 2] : 0;
                plain.back() = std::max(before + 1, plain.back() + step % 300);
                packed.set_back(plain.back());
            } else if (!plain.empty() && rng() % 10 == 0) {
                plain.pop_back();
                packed.pop_back();
            } else {
                value = (plain.empty() ? value : plain.back()) + step;
                plain.push_back(value);
                packed.push_back(value);
            }
        }
        check(round);
        if (round % 2) {
            packed.clear();
        } else {
            packed.reset();
        }
        plain.clear();
        EXPECT_TRUE(packed.empty());
    }
}

} // namespace
