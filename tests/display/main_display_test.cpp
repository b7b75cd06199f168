/*
 * Checks where vond_main_display places its docked automap and group panels inside the text
 * control, when update reruns layout, and how vond_wildcard_match captures stars. The fixture
 * sizes a frame and display so the text control is exactly 800 pixels wide, then makes two fake
 * panels as its children. Each test puts panels into the display's docked slots, calls update and
 * reads the panels' rectangles back. Panel sizes, cell size and member count come from plain
 * fields the tests set.
 */
#include "display/main_display.h"

#include "display/text_control.h"
#include "runtime/fixed_string.h"
#include "tests/display/text_view_support.h"

#include <gmock/gmock.h>

#include <wx/frame.h>

namespace {

// A panel that can be docked into the text area.
class fake_panel : public vond_embedded_window, public vond_docked_panel {
  public:
    fake_panel(wxWindow *parent, int w, int h)
        : vond_embedded_window(parent, wxID_ANY, "panel", wxDefaultPosition, wxSize(w, h), 0) {
        SetSize(w, h);
    }
    void update(bool) override {}
    void render(vond_bitmap &) override {}
    vond_embedded_window *docked_window() override { return this; }
    int docked_cell_size() override { return cell; }
    int docked_desired_height() override { return desired; }
    int docked_member_count() override { return members; }
    // The docked_* overrides answer from these fields: cell sets the automap margin of 2 * cell,
    // desired is the height the group gets, and a member count of 0 keeps the group hidden.
    int cell = 7, desired = 50, members = 0;
};

class main_display : public ::testing::Test {
  protected:
    void SetUp() override {
        frame =
            new wxFrame(nullptr, wxID_ANY, "main display test", wxPoint(0, 0), wxSize(900, 700));
        display = new vond_main_display(frame, host, wxID_ANY, "");
        display->set_font(&test_text_font());
        // 804 plus the scroll bar width leaves 800 for the text control, which the assertion below
        // checks.
        display->set_size(0, 0, 804 + display->get_scrollbar_width(), 504);
        display->textctrl->GetSize(&w, &h);
        ASSERT_EQ(800, w);
        map = new fake_panel(display->textctrl, 161, 161);
        group = new fake_panel(display->textctrl, 10, 10);
    }
    void TearDown() override {
        delete frame;
        pump_events();
    }
    wxRect place(fake_panel *p) { return p->GetRect(); }

    test_display_host host;
    wxFrame *frame = nullptr;
    vond_main_display *display = nullptr;
    fake_panel *map = nullptr, *group = nullptr;
    int w = 0, h = 0;
};

TEST_F(main_display, group_display_alone_sits_top_right) {
    display->docked_group = group;
    display->update(false);
    // With w = 800 the group is w / 5 = 160 wide at x = 800 - 160 - 10 = 630, y = 10, and its
    // desired height of 50.
    EXPECT_EQ(wxRect(w - w / 5 - 10, 10, w / 5, 50), place(group));
    EXPECT_FALSE(group->IsShown()); // no members: hidden, never shown here
}

TEST_F(main_display, automap_goes_first_and_the_group_below_it_while_playing) {
    display->docked_automap = map;
    display->docked_group = group;
    const int s = map->cell;

    display->update(false); // not playing: the map is hidden, the group takes its place
    EXPECT_FALSE(map->IsShown());
    // With cell 7 the margin is 14, so the hidden map still sits at x = 800 - 161 - 14 = 625, y =
    // 14, and the group takes that corner.
    EXPECT_EQ(wxRect(w - 161 - 2 * s, 2 * s, 161, 161), place(map));
    EXPECT_EQ(wxRect(w - 161 - 2 * s, 2 * s, 161, 50), place(group));

    host.playing = 1;
    display->update(false);
    EXPECT_TRUE(map->IsShown());
    // While playing the group moves below the map: 14 + 161 + 10 = 185.
    EXPECT_EQ(2 * s + 161 + 10, place(group).y);

    display->set_automap_display(0);
    display->update(false);
    EXPECT_FALSE(map->IsShown());
    EXPECT_EQ(2 * s, place(group).y);
}

TEST_F(main_display, layout_runs_only_for_a_size_or_scroll_bar_change) {
    for (int i = 0; i < 40; ++i)
        display->add_text("x\n");
    display->scroll_lock();
    display->docked_group = group;
    display->update(false);
    // update(false) skips layout, so the scroll lock stays; update(true) lays out and the display
    // follows again.
    EXPECT_FALSE(display->following); // no layout: still locked
    EXPECT_EQ(w - w / 5 - 10, place(group).x);
    display->update(true);
    EXPECT_TRUE(display->following);

    display->set_scrollbar_enable(0);
    display->update(false);
    EXPECT_EQ(0, display->scrollbar_shown);
    // With the scroll bar off, the text control takes its width as well.
    EXPECT_EQ(800 + display->get_scrollbar_width(), display->textctrl->GetSize().GetWidth());
}

// Each star fills the next capture in turn; "You get *" stops at the line end, and a literal
// mismatch returns 0.
TEST(wildcard_match, stars_capture_in_turn) {
    vond_fixed_string a, b, c, d;
    EXPECT_EQ(1,
              vond_wildcard_match("* tells you '*'", "Bob tells you 'hi there'", &a, &b, &c, &d));
    EXPECT_STREQ("Bob", a.text());
    EXPECT_STREQ("hi there", b.text());

    a.clear();
    EXPECT_EQ(1, vond_wildcard_match("You get *", "You get a sword\nmore", &a, nullptr, nullptr,
                                     nullptr));
    EXPECT_STREQ("a sword", a.text());

    EXPECT_EQ(0, vond_wildcard_match("a*b", "axc", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, vond_wildcard_match("abc", "abd", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, vond_wildcard_match("abc", "abc", nullptr, nullptr, nullptr, nullptr));
}

} // namespace
