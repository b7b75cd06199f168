// The live view: how the text area splits, and how a locked main display
// splits into the part read back and the strip of the newest lines, and
// joins again, with no line in both parts and none left out.
#include "display/live_view.h"

#include "display/main_display.h"
#include "display/text_control.h"
#include "tests/display/text_view_support.h"

#include <gtest/gtest.h>

#include <string>
#include <wx/frame.h>

namespace {

TEST(live_split_sizes, the_strip_takes_a_third_or_what_was_dragged_within_limits) {
    // least: two lines of 15 and the pixel rows are drawn above the foot.
    const int least = 2 * 15 + 1;
    struct row {
        int height, line_height, wanted;
        int upper, strip;
    } rows[] = {
        {600, 15, 0, 600 - live_border_height - 200, 200}, // a third
        {600, 15, 120, 600 - live_border_height - 120, 120},
        {600, 15, 1, 600 - live_border_height - least, least},    // dragged to the foot
        {600, 15, 5000, least, 600 - live_border_height - least}, // dragged to the top
        {2 * least + live_border_height, 15, 0, least, least},    // just room for both
        {2 * least + live_border_height - 1, 15, 0, 0, 0},        // too low: no split
        {600, 0, 0, 0, 0},                                        // no font yet
    };
    for (const row &r : rows) {
        const live_split s = live_split_sizes(r.height, r.line_height, r.wanted);
        SCOPED_TRACE(testing::Message() << r.height << " px, wanted " << r.wanted);
        EXPECT_EQ(r.upper, s.upper);
        EXPECT_EQ(r.strip, s.strip);
        if (s.strip) {
            EXPECT_EQ(r.height, s.upper + s.border + s.strip);
        }
    }
}

class live_view : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "live view test", wxPoint(0, 0), wxSize(900, 700));
        display = new vond_main_display(frame, host, wxID_ANY, "");
        display->set_font(&test_text_font());
        display->set_size(0, 0, 804 + display->get_scrollbar_width(), 504);
        strip = new vond_live_strip(*display, host);
        display->live_strip = strip;
        text = display->textctrl;
        full = text->GetSize().GetHeight();
        for (int i = 0; i < 200; ++i)
            display->add_text(("line " + std::to_string(i) + "\n").c_str());
    }
    void TearDown() override {
        delete frame;
        pump_events();
    }
    int last() const { return text->get_last_line(); }

    test_display_host host;
    wxFrame *frame = nullptr;
    vond_main_display *display = nullptr;
    vond_live_strip *strip = nullptr;
    vond_textctrl *text = nullptr;
    int full = 0;
};

TEST_F(live_view, off_a_lock_keeps_one_view) {
    display->scroll_lock();
    display->page_up();
    EXPECT_FALSE(strip->split());
    EXPECT_FALSE(strip->IsShown());
    EXPECT_EQ(0, display->live_rows);
    EXPECT_EQ(full, text->GetSize().GetHeight());
}

TEST_F(live_view, on_the_upper_part_holds_still_above_the_newest_and_joins_where_they_meet) {
    strip->set_enabled(true);
    EXPECT_FALSE(strip->split()); // following: nothing to split
    const int newest = last();
    display->scroll_lock();
    ASSERT_TRUE(strip->split());
    EXPECT_TRUE(strip->IsShown());
    const int rows = display->live_rows;
    ASSERT_GE(rows, live_min_rows);
    int line_height = 0;
    text->get_char_metrics(nullptr, &line_height);
    const live_split s = live_split_sizes(full, line_height, 0);
    EXPECT_EQ(s.upper, text->GetSize().GetHeight());
    EXPECT_EQ(s.upper, strip->GetPosition().y - text->GetPosition().y);
    // The upper part ends on the line just above the strip's newest rows.
    EXPECT_EQ(newest - rows, text->view_line);

    display->page_up();
    const int read_to = text->view_line;
    for (int i = 0; i < 30; ++i)
        display->add_text("more\n");
    display->refresh_display();
    EXPECT_EQ(read_to, text->view_line);
    EXPECT_TRUE(strip->split());

    // Down again: never a line of the strip in the upper part; at the strip's
    // first line, one view following the newest.
    int before = text->view_line;
    for (int i = 0; i < 100 && !display->following; ++i) {
        ASSERT_LE(text->view_line, last() - rows);
        before = text->view_line;
        display->scroll_down(1);
    }
    // The last split view ended right above the strip's first line.
    EXPECT_EQ(last() - rows, before);
    EXPECT_TRUE(display->following);
    EXPECT_FALSE(strip->split());
    EXPECT_FALSE(strip->IsShown());
    EXPECT_EQ(full, text->GetSize().GetHeight());
    EXPECT_EQ(last(), text->view_line);
}

TEST_F(live_view, unlocking_or_switching_off_makes_one_view) {
    strip->set_enabled(true);
    display->scroll_lock();
    display->page_up();
    ASSERT_TRUE(strip->split());
    display->scroll_unlock();
    EXPECT_FALSE(strip->split());
    EXPECT_EQ(full, text->GetSize().GetHeight());
    EXPECT_EQ(last(), text->view_line);

    display->scroll_lock();
    display->page_up();
    const int read_to = text->view_line;
    strip->set_enabled(false);
    EXPECT_FALSE(strip->split());
    EXPECT_FALSE(display->following); // still reading back, in one view
    EXPECT_EQ(read_to, text->view_line);
    EXPECT_EQ(full, text->GetSize().GetHeight());
}

TEST_F(live_view, too_little_text_to_read_back_keeps_one_view) {
    display->clear();
    display->add_text("one\ntwo\n");
    strip->set_enabled(true);
    display->scroll_lock();
    EXPECT_FALSE(strip->split());
    EXPECT_EQ(full, text->GetSize().GetHeight());
}

} // namespace
