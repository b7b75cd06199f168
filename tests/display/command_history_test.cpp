/*
 * Exercises vond_command_history, which keeps several sets of sent lines and browses each through
 * numbered slots. Slot 0 is an empty line below the edited one, slot 1 holds the line being
 * edited, and stored lines start at slot 2, newest first. The helpers read those slots and wrap
 * step_up and step_down. The tests go through storing, repeated lines, the 98-line limit, both
 * ends of browsing, per-set positions, bulk replacement and searching.
 */
#include "display/command_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The current set's stored lines, newest first.
std::vector<std::string> stored(const vond_command_history &h) {
    std::vector<std::string> lines;
    // Starts at slot 2 and stops at the first null slot, so it returns only the stored lines and
    // never the edited line in slot 1.
    for (int i = 2; i < vond_command_history::slot_count && h.slot(i); i++)
        lines.push_back(h.slot(i)->ToStdString());
    return lines;
}

std::string up(vond_command_history &h, const char *current = "") {
    // Presets the output to "(unchanged)" so a step that writes nothing, as at either end, shows
    // up in the result instead of as an empty string.
    wxString shown = "(unchanged)";
    h.step_up(current, &shown);
    return shown.ToStdString();
}

std::string down(vond_command_history &h, const char *current = "") {
    wxString shown = "(unchanged)";
    h.step_down(current, &shown);
    return shown.ToStdString();
}

} // namespace

TEST(command_history, starts_with_connect_in_the_offline_set_only) {
    // A fresh history selects set 0, the only set that starts with "connect", and browsing starts
    // at the edited line in slot 1.
    vond_command_history h;
    EXPECT_EQ(stored(h), std::vector<std::string>{"connect"});
    EXPECT_EQ(h.browse_position(), 1);
    for (int set : {1, 2}) {
        h.select_set(set);
        EXPECT_TRUE(stored(h).empty());
        ASSERT_NE(h.slot(0), nullptr);
        ASSERT_NE(h.slot(1), nullptr);
    }
}

TEST(command_history, a_repeated_line_is_stored_once) {
    vond_command_history h;
    h.select_set(2);
    // Only a line equal to the newest entry is dropped, so the later "look" that follows "north"
    // is stored again.
    h.store("look");
    h.store("look");
    EXPECT_EQ(stored(h), (std::vector<std::string>{"look"}));
    h.store("north");
    h.store("look");
    EXPECT_EQ(stored(h), (std::vector<std::string>{"look", "north", "look"}));
}

TEST(command_history, keeps_the_98_newest_lines) {
    vond_command_history h;
    h.select_set(1);
    for (int i = 0; i < 150; i++)
        h.store(wxString::Format("line %d", i));
    std::vector<std::string> lines = stored(h);
    ASSERT_EQ(lines.size(), 98u);
    EXPECT_EQ(lines.front(), "line 149");
    EXPECT_EQ(lines.back(), "line 52");
    EXPECT_EQ(h.slot(100), nullptr);
    EXPECT_EQ(h.slot(-1), nullptr);
}

TEST(command_history, browsing_keeps_the_edited_line_and_stops_at_both_ends) {
    vond_command_history h;
    h.select_set(2);
    h.store("one");
    h.store("two");
    // Trace: position 1 moves to 2 and shows "two" while keeping "half typed" as the edited line.
    // The next Up moves to 3 and shows "one". A third Up at the oldest entry writes nothing and
    // stays at 3.
    EXPECT_EQ(up(h, "half typed"), "two");
    EXPECT_EQ(up(h, "two"), "one");
    EXPECT_EQ(up(h, "one"), "(unchanged)"); // the oldest entry
    EXPECT_EQ(h.browse_position(), 3);
    EXPECT_EQ(down(h, "one"), "two");
    EXPECT_EQ(down(h, "two"), "half typed");
    // Below the edited line: an empty line, then the line stays empty at the
    // front of the slots however often Down is pressed.
    EXPECT_EQ(down(h, "half typed"), "");
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(down(h, "x"), "");
        EXPECT_EQ(h.browse_position(), 0);
    }
    // Up from slot 0 goes back to the edited line, which still holds "half typed".
    EXPECT_EQ(up(h), "half typed");
    // Storing starts over at an empty edited line.
    h.store("three");
    EXPECT_EQ(h.browse_position(), 1);
    EXPECT_EQ(*h.slot(1), "");
}

TEST(command_history, up_stops_at_the_last_slot_of_a_full_set) {
    vond_command_history h;
    // Set 0 already holds "connect", so 121 lines go in and the newest 98, "119" down to "22",
    // remain. Up climbs from position 1 to 99 in 98 steps and then returns false.
    for (int i = 0; i < 120; i++)
        h.store(wxString::Format("%d", i));
    int steps = 0;
    wxString shown;
    while (h.step_up("", &shown))
        steps++;
    EXPECT_EQ(steps, 98);
    EXPECT_EQ(h.browse_position(), 99);
    EXPECT_EQ(shown, "22");
}

TEST(command_history, each_set_keeps_its_own_browse_position) {
    vond_command_history h;
    h.select_set(2);
    h.store("a");
    h.store("b");
    EXPECT_EQ(up(h), "b");
    // Switching away and back restores each set's own position. Set 1 was never browsed and stays
    // at 1, while set 2 resumes at 2, so its next Up shows "a".
    h.select_set(1);
    EXPECT_EQ(h.browse_position(), 1);
    h.select_set(2);
    EXPECT_EQ(h.browse_position(), 2);
    h.select_set(7); // refused
    EXPECT_EQ(h.current_set(), 2);
    EXPECT_EQ(up(h), "a");
}

// What is kept between runs goes in and out of a set as the set holds it:
// newest first, at most 98, and browsing starts again at the edited line.
TEST(command_history, sent_lines_go_in_and_out_newest_first) {
    vond_command_history history;
    history.select_set(2);
    std::vector<wxString> many;
    for (int i = 0; i < 120; i++)
        many.push_back(wxString::Format("line %d", i));
    history.replace_sent_lines(2, many);
    std::vector<wxString> out = history.sent_lines(2);
    ASSERT_EQ(out.size(), 98u);
    EXPECT_EQ(out.front(), "line 0");
    EXPECT_EQ(out.back(), "line 97");
    wxString shown;
    // After a replacement, browsing starts over at the edited line, so the first Up shows the
    // newest line.
    ASSERT_TRUE(history.step_up("typed", &shown));
    EXPECT_EQ(shown, "line 0");
    // store pushes onto the front and drops the oldest line, so the count stays at 98.
    history.store("newest");
    EXPECT_EQ(history.sent_lines(2).front(), "newest");
    EXPECT_EQ(history.sent_lines(2).size(), 98u);
    // Another set is left as it was.
    EXPECT_EQ(history.sent_lines(0), std::vector<wxString>{"connect"});
    history.replace_sent_lines(2, {});
    EXPECT_TRUE(history.sent_lines(2).empty());
    // Once the set is replaced with an empty list there is nothing to browse, so step_up returns
    // false.
    EXPECT_FALSE(history.step_up("", &shown));
}

TEST(command_history, find_older_looks_past_the_slot_given) {
    vond_command_history history;
    history.select_set(1);
    for (const char *line : {"cast a", "b", "cast c"})
        history.store(line);
    // Slots now: 2 "cast c", 3 "b", 4 "cast a".
    struct {
        const char *text;
        int after, found;
    } cases[] = {{"cast", 1, 2}, {"cast", 2, 4}, {"cast", 4, 0}, {"b", 1, 3},
                 {"", 1, 2},     {"", 3, 4},     {"zz", 1, 0},   {"Cast", 1, 0}};
    // find_older returns the first slot past `after` whose line matches the text, or 0 when none
    // does. Empty text matches the next stored slot, and matching is case-sensitive, since "Cast"
    // finds nothing.
    for (const auto &c : cases)
        EXPECT_EQ(history.find_older(c.text, c.after), c.found) << c.text << " after " << c.after;
}
