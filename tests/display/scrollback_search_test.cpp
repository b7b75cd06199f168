#include "display/scrollback_search.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every printable character 10 pixels wide, so a width of 100 wraps rows
// at ten characters.
struct search_fixture {
    explicit search_fixture(int width = 0) {
        int32_t widths[256] = {};
        for (int c = 32; c <= 126; ++c)
            widths[c] = 10;
        store.set_glyph_widths(widths);
        store.set_wrap(width > 0, width);
    }
    void add(const char *text, uint32_t rgb = 0xFFFFFF) { store.append(text, strlen(text), rgb); }
    std::string matched() const {
        const vond_search_match &m = search.match();
        return std::string(store.text_at(m.start), m.end - m.start);
    }
    // The text of the line that holds the current match's start.
    std::string line_of_match() const {
        const vond_textctrl_line_ref ln =
            store.line(vond_line_at_offset(store, search.match().start));
        return std::string(store.text_at(ln->start), ln->length);
    }
    vond_text_line_store store;
    vond_scrollback_search search{store};
};

struct case_rule {
    const char *pattern;
    const char *text;
    uint64_t total;
};

TEST(scrollback_search, ignores_case_until_a_capital_is_typed) {
    const case_rule cases[] = {
        {"orc", "An Orc\nthe ORC\nan orc\nor c", 3},
        {"Orc", "An Orc\nthe ORC\nan orc", 1},
        {"ORC", "An Orc\nthe ORC\nan orc", 1},
        // Only A-Z fold: '@' and '`' differ by the same bit as 'A' and 'a'.
        {"`x", "@x\n`x\n@X", 1},
        {"x@", "x`\nx@", 1},
        {"a", "aAaA", 4},
        {"aa", "aaaa", 3},
        {"", "anything", 0},
        {"longer than the text", "short", 0},
    };
    for (const case_rule &c : cases) {
        search_fixture f;
        f.add(c.text);
        f.search.search(c.pattern);
        EXPECT_EQ(f.search.match_total(), c.total) << c.pattern << " in " << c.text;
        EXPECT_EQ(f.search.has_match(), c.total > 0) << c.pattern;
    }
}

TEST(scrollback_search, a_match_runs_across_colours_wrapped_rows_and_tabs_but_not_lines) {
    search_fixture f(100);
    f.add("you see a ");
    f.add("gre", 0xFF0000);
    f.add("en dragon", 0x00FF00);
    f.add(" here and there\n");
    f.add("green\ndragon\n");
    ASSERT_GT(f.store.last_line(), 3) << "the first line must wrap into rows";
    ASSERT_TRUE(f.search.search("green dragon"));
    EXPECT_EQ(f.search.match_total(), 1u) << "a line feed is no blank";
    EXPECT_EQ(f.matched(), "green dragon");
    const int64_t first_row = vond_line_at_offset(f.store, f.search.match().start);
    const int64_t last_row = vond_line_at_offset(f.store, f.search.match().end - 1);
    EXPECT_GT(last_row, first_row) << "the match spans a wrapped row";
    EXPECT_FALSE(f.search.search("green\ndragon"));
}

TEST(scrollback_search, steps_from_the_newest_older_and_back_newer) {
    search_fixture f;
    f.add("orc 1\nnothing\norc 2\nORC 3\nelf\norc 4");
    ASSERT_TRUE(f.search.search("orc"));
    EXPECT_EQ(f.line_of_match(), "orc 4");
    EXPECT_EQ(f.search.match_position(), 1u);
    EXPECT_EQ(f.search.match_total(), 4u);
    const char *older[] = {"ORC 3", "orc 2", "orc 1"};
    for (const char *line : older) {
        ASSERT_TRUE(f.search.older());
        EXPECT_EQ(f.line_of_match(), line);
    }
    EXPECT_EQ(f.search.match_position(), 4u);
    EXPECT_FALSE(f.search.older()) << "no older match: it stays";
    EXPECT_EQ(f.line_of_match(), "orc 1");
    ASSERT_TRUE(f.search.newer());
    EXPECT_EQ(f.line_of_match(), "orc 2");
    EXPECT_EQ(f.search.match_position(), 3u);
    ASSERT_TRUE(f.search.newer());
    ASSERT_TRUE(f.search.newer());
    EXPECT_FALSE(f.search.newer());
    EXPECT_EQ(f.search.match_position(), 1u);
}

TEST(scrollback_search, arriving_text_keeps_the_match_and_counts_only_what_is_new) {
    search_fixture f;
    f.add("the troll\nrests\n");
    ASSERT_TRUE(f.search.search("troll"));
    const vond_search_match kept = f.search.match();
    // The last piece ends inside a match: only the next piece completes it.
    const char *pieces[] = {"a troll comes\n", "another tro", "ll here\n", "quiet\n"};
    for (const char *piece : pieces) {
        f.add(piece);
        f.search.text_arrived();
    }
    EXPECT_EQ(f.search.match().start, kept.start);
    EXPECT_EQ(f.search.match_total(), 3u);
    EXPECT_EQ(f.search.match_position(), 3u) << "two newer matches came";
    ASSERT_TRUE(f.search.newer());
    EXPECT_EQ(f.line_of_match(), "a troll comes");
    ASSERT_TRUE(f.search.newer());
    EXPECT_EQ(f.line_of_match(), "another troll here");
    f.search.text_arrived();
    EXPECT_EQ(f.search.match_total(), 3u) << "nothing new, nothing counted twice";
}

TEST(scrollback_search, a_pattern_not_found_finds_it_when_it_arrives) {
    search_fixture f;
    f.add("quiet\n");
    EXPECT_FALSE(f.search.search("tell"));
    f.add("Bob tells you hi\n");
    f.search.text_arrived();
    ASSERT_TRUE(f.search.has_match());
    EXPECT_EQ(f.line_of_match(), "Bob tells you hi");
}

TEST(scrollback_search, text_dropped_off_the_top_is_not_searched_and_a_clear_starts_over) {
    search_fixture f;
    f.add("orc kept for the log\norc shown\n");
    f.store.set_display_start(strlen("orc kept for the log\n"));
    ASSERT_TRUE(f.search.search("orc"));
    EXPECT_EQ(f.search.match_total(), 1u);
    EXPECT_FALSE(f.search.older());

    f.store.clear();
    f.add("an orc\n");
    f.search.text_arrived();
    EXPECT_EQ(f.search.match_total(), 1u);
    EXPECT_EQ(f.line_of_match(), "an orc");
    f.store.clear();
    f.search.text_arrived();
    EXPECT_FALSE(f.search.has_match());
    EXPECT_EQ(f.search.match_total(), 0u);
}

// Typing on after "Not found" looks only at the text that came since.
TEST(scrollback_search, typing_on_after_not_found_still_finds_what_arrived) {
    search_fixture f;
    f.add("a drake\n");
    EXPECT_FALSE(f.search.search("dragon"));
    f.add("A Dragon breathes\n");
    EXPECT_TRUE(f.search.search("dragon b"));
    EXPECT_EQ(f.line_of_match(), "A Dragon breathes");
    EXPECT_FALSE(f.search.search("dragon bx"));
    EXPECT_TRUE(f.search.search("drag")) << "a shorter pattern searches anew";
    EXPECT_EQ(f.search.match_total(), 1u);
}

// Pieces of a megabyte: a match that straddles two is found once.
TEST(scrollback_search, matches_across_the_scan_pieces_of_a_long_history) {
    search_fixture f;
    const std::string filler(1000, 'x');
    std::string text;
    while (text.size() < (size_t(3) << 20))
        text += filler + "\n";
    text += "needle\n";
    const size_t boundary = text.size() - (size_t(1) << 20);
    text.replace(boundary - 3, 6, "needle");
    f.add(text.c_str());
    ASSERT_TRUE(f.search.search("needle"));
    EXPECT_EQ(f.search.match_total(), 2u);
    ASSERT_TRUE(f.search.older());
    EXPECT_EQ(f.search.match().start, boundary - 3);
    EXPECT_FALSE(f.search.older());
}

} // namespace

namespace {

// The total counted a slice at a time, with lines arriving between the
// slices, comes out as one whole count of the same text; the match and its
// place are known from the start.
TEST(scrollback_search, a_total_counted_in_slices_is_the_whole_count) {
    struct sliced {
        const char *pattern;
        uint64_t slice;
    };
    const sliced cases[] = {{"aa", 1}, {"aa", 3}, {"orc", 2}, {"Orc", 5}, {"o", 7}, {"orc x", 4}};
    const char *history = "aaaa orc\nOrc aa\nan orc x\naaa\nOrcorc\n";
    const char *arriving[] = {"aa orc\n", "Orc", " x aa\n"};
    for (const sliced &c : cases) {
        search_fixture whole;
        whole.add(history);
        search_fixture f;
        f.add(history);
        ASSERT_TRUE(f.search.search(c.pattern, c.slice)) << c.pattern;
        EXPECT_FALSE(f.search.total_known()) << c.pattern;
        EXPECT_EQ(f.search.match_position(), 1u);
        whole.search.search(c.pattern);
        EXPECT_EQ(f.search.match().start, whole.search.match().start) << c.pattern;
        int slices = 0;
        for (const char *piece : arriving) {
            f.add(piece);
            whole.add(piece);
            f.search.text_arrived();
            f.search.count_more(c.slice);
            ++slices;
        }
        while (!f.search.count_more(c.slice))
            ASSERT_LT(++slices, 100) << c.pattern << ": the count never ends";
        whole.search.search(c.pattern);
        EXPECT_EQ(f.search.match_total(), whole.search.match_total())
            << c.pattern << " in slices of " << c.slice;
        // The kept match, now further from the end, is numbered by the
        // matches from it on.
        EXPECT_EQ(f.search.match_position(),
                  whole.search.count(f.search.match().start, f.store.text_bytes()))
            << c.pattern;
        EXPECT_TRUE(f.search.count_more(c.slice)) << "a known total stays known";
    }
}

// A history cleared while its total is being counted counts nothing of the
// text that is gone; the search starts over on what is there.
TEST(scrollback_search, a_history_cleared_while_counting_starts_over) {
    search_fixture f;
    f.add("orc orc orc orc\norc\n");
    ASSERT_TRUE(f.search.search("orc", 4));
    f.store.clear();
    f.add("an orc\n");
    const uint64_t counted = f.search.match_total();
    EXPECT_FALSE(f.search.count_more(1000)) << "nothing is counted in a changed history";
    EXPECT_EQ(f.search.match_total(), counted);
    f.search.text_arrived();
    EXPECT_TRUE(f.search.total_known());
    EXPECT_EQ(f.search.match_total(), 1u);
    EXPECT_EQ(f.line_of_match(), "an orc");
}

} // namespace

namespace {

// A history whose matches all lie far back: "orc" is sought past twenty
// quiet lines.
std::string far_back_history() {
    std::string text = "orc x orc\nthe Orc xy\n";
    for (int i = 0; i < 20; ++i)
        text += "nothing here\n";
    return text;
}

// The newest match sought a slice at a time, with lines arriving between
// the slices, is the one a whole search finds, with the same total and
// place; "none" is the answer only once all the text is looked at.
TEST(scrollback_search, a_match_sought_in_slices_is_the_one_found_at_once) {
    struct sought {
        const char *pattern;
        uint64_t slice;
        const char *arriving;
        bool at_once;
    };
    const sought cases[] = {
        {"orc", 8, "", false},
        {"orc", 8, "an orc comes\n", false},
        {"Orc", 3, "", false},
        {"orc x", 2, "", false},
        {"dragon", 8, "", false},
        {"dragon", 5, "a dra", false},
        {"dragon", 16, "a dragon\n", false},
        {"here", 8, "", true},
        {"ere\nn", 8, "", false},
    };
    for (const sought &c : cases) {
        search_fixture f;
        f.add(far_back_history().c_str());
        f.search.search(c.pattern, 1000, c.slice);
        EXPECT_EQ(f.search.answer_known(), c.at_once) << c.pattern;
        if (!c.at_once) {
            EXPECT_FALSE(f.search.older()) << c.pattern << ": no step before the answer";
        }
        f.add(c.arriving);
        f.search.text_arrived();
        int slices = 0;
        while (!f.search.count_more(c.slice))
            ASSERT_LT(++slices, 1000) << c.pattern << ": the seek never ends";
        search_fixture whole;
        whole.add(far_back_history().c_str());
        whole.add(c.arriving);
        whole.search.search(c.pattern);
        ASSERT_TRUE(f.search.answer_known()) << c.pattern;
        ASSERT_EQ(f.search.has_match(), whole.search.has_match())
            << c.pattern << " + " << c.arriving;
        EXPECT_EQ(f.search.match_total(), whole.search.match_total()) << c.pattern;
        if (!whole.search.has_match()) continue;
        EXPECT_EQ(f.search.match().start, whole.search.match().start) << c.pattern;
        EXPECT_EQ(f.search.match_position(), 1u) << c.pattern;
        // It steps on to the same older matches.
        while (whole.search.older()) {
            ASSERT_TRUE(f.search.older()) << c.pattern;
            EXPECT_EQ(f.search.match().start, whole.search.match().start) << c.pattern;
        }
        EXPECT_FALSE(f.search.older()) << c.pattern;
    }
}

// A pattern typed on while the one before is still sought is sought anew:
// "not found yet" is no "not found", and the longer pattern may run past
// where the shorter one was sought to ("orc" here ends one byte above the
// first slice's reach).
TEST(scrollback_search, typing_on_while_sought_still_finds_what_is_far_back) {
    search_fixture f;
    f.add((far_back_history() + "orc quiet\n").c_str());
    EXPECT_FALSE(f.search.search("or", 1000, 8));
    ASSERT_FALSE(f.search.answer_known());
    f.search.search("orc", 1000, 8);
    while (!f.search.count_more(8)) {
    }
    ASSERT_TRUE(f.search.has_match());
    EXPECT_EQ(f.line_of_match(), "orc quiet");
    EXPECT_EQ(f.search.match_total(), 4u);
}

// A history cleared while its newest match is sought looks at nothing of
// the text that is gone; the seek starts over on what is there.
TEST(scrollback_search, a_history_cleared_while_seeking_starts_over) {
    search_fixture f;
    f.add(far_back_history().c_str());
    f.search.search("orc", 1000, 8);
    ASSERT_FALSE(f.search.answer_known());
    f.store.clear();
    f.add("an orc\n");
    EXPECT_FALSE(f.search.count_more(1000)) << "nothing is looked at in a changed history";
    EXPECT_FALSE(f.search.has_match());
    f.search.text_arrived();
    while (!f.search.count_more(8)) {
    }
    ASSERT_TRUE(f.search.has_match());
    EXPECT_EQ(f.line_of_match(), "an orc");
    EXPECT_EQ(f.search.match_total(), 1u);
}

} // namespace
