/*
 * Tests vond_review_feed, which turns a vond_text_line_store into plain text for a review view.
 * fill returns the newest lines up to the limit, and follow returns text to append plus a count of
 * characters to drop from the end. review_fixture applies both to shown, just as a text view
 * would.
 */
#include "display/review_feed.h"

#include "display/text_line_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void add(vond_text_line_store &store, const std::string &text) {
    store.append(text.data(), text.size(), 0xFFFFFF);
}

// What a text view shows after each fill or follow.
struct review_fixture {
    explicit review_fixture(size_t limit) : feed(limit) {}
    void fill() { shown = feed.fill(store); }
    bool follow() {
        std::string more;
        size_t drop = 0;
        if (!feed.follow(store, &more, &drop)) return false;
        // The drop is cut from the end of shown before the new text is added, so it can never
        // exceed what is shown.
        EXPECT_LE(drop, shown.size());
        shown.resize(shown.size() - drop);
        shown += more;
        return true;
    }
    vond_text_line_store store;
    vond_review_feed feed;
    std::string shown;
};

TEST(ReviewFeed, FillTakesTheNewestLinesAsPlainText) {
    struct fill_case {
        const char *name;
        size_t limit;
        const char *text;
        const char *shown;
    } cases[] = {
        {"empty store", 3, "", ""},
        {"fewer lines than the limit", 5, "one\r\ntwo\r\n", "one\ntwo\n"},
        {"the oldest past the limit go", 2, "one\ntwo\nthree\n", "two\nthree\n"},
        {"a prompt counts as a line", 2, "one\ntwo\n> ", "two\n> "},
        {"control bytes go, tabs stay", 5, "a\x01\tb\x1b\n", "a\tb\n"},
    };
    for (const fill_case &c : cases) {
        review_fixture r(c.limit);
        add(r.store, c.text);
        r.fill();
        EXPECT_EQ(r.shown, c.shown) << c.name;
    }
}

TEST(ReviewFeed, FollowAppendsWhatArrivedAndReplacesTheGrowingPrompt) {
    review_fixture r(2);
    add(r.store, "old\none\ntwo\n");
    r.fill();
    ASSERT_EQ(r.shown, "one\ntwo\n");
    // Lines past the limit while open stay: the view is only appended to.
    add(r.store, "three\nHP: 1");
    ASSERT_TRUE(r.follow());
    EXPECT_EQ(r.shown, "one\ntwo\nthree\nHP: 1");
    add(r.store, "42> ");
    ASSERT_TRUE(r.follow());
    // The unfinished line "HP: 1" grows in place to "HP: 142> " rather than showing twice.
    EXPECT_EQ(r.shown, "one\ntwo\nthree\nHP: 142> ");
    add(r.store, "look\nfour\n");
    ASSERT_TRUE(r.follow());
    EXPECT_EQ(r.shown, "one\ntwo\nthree\nHP: 142> look\nfour\n");
    // Nothing new: nothing changes.
    std::string more = "x";
    size_t drop = 9;
    // more and drop start non-empty and nonzero, so the checks below prove follow resets them when
    // nothing arrived.
    ASSERT_TRUE(r.feed.follow(r.store, &more, &drop));
    EXPECT_EQ(more, "");
    EXPECT_EQ(drop, 0u);
}

TEST(ReviewFeed, AClearedStoreAsksForAFill) {
    review_fixture r(10);
    add(r.store, "one\ntwo\n");
    r.fill();
    r.store.clear();
    add(r.store, "x\n");
    // After a clear, follow returns false and the caller must fill again, which then shows only
    // the new text.
    EXPECT_FALSE(r.follow());
    r.fill();
    EXPECT_EQ(r.shown, "x\n");
}

} // namespace
