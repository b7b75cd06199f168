#include "display/text_line_store.h"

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
            const vond_textctrl_line *ln = store.line(i);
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

} // namespace
