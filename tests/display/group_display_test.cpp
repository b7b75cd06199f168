/*
 * Tests vond_group_display, which parses lines of six numbers and a name into group members and
 * draws each as a row of bars, and also tests its free function draw_bar. parse_update_line reads
 * one member. parse_update walks lines until a bad one, sizes the display to its rows, and shows
 * or hides it according to the setting. render and member_at share the row layout, including the
 * separator before a second block. panel_host supplies the host and font.
 */
#include "display/group_display.h"

#include "display/colour_themes.h"
#include "tests/display/panel_host.h"
#include "tests/support/debug_log_capture.h"

#include <gmock/gmock.h>

#include <string>
#include <wx/frame.h>

namespace {

class group_display_test : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "group display test");
        display = new vond_group_display(frame, host, wxID_ANY, "main group display");
        display->set_ui_font(panel_host::font.get());
        display->set_inverted_bars(0);
    }
    void TearDown() override { delete frame; }

    panel_host host;
    wxFrame *frame = nullptr;
    vond_group_display *display = nullptr;
};

// Builds count valid member lines, each with a distinct name.
std::string members_text(int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "10 20 30 40 50 60 member" + std::to_string(i) + "\n";
    return text;
}

} // namespace

TEST(group_member_line, parses_numbers_kind_and_name) {
    // A leading '.' makes kind 1 and a leading '-' makes kind 2, and one trailing '.' or '-' is
    // dropped. Blanks before the name are skipped, and the name ends at a newline. A carriage
    // return also ends the name after a '.' mark, but a plain name keeps it. A missing name, or
    // one only on the next line, gives "".
    struct row {
        const char *line;
        int kind;
        const char *name;
        int values[6];
    } rows[] = {
        {"100 200 50 100 80 80 Bob", 0, "Bob", {100, 200, 50, 100, 80, 80}},
        {"10 20 0 0 5 5 .Rat-", 1, "Rat", {10, 20, 0, 0, 5, 5}},
        {"1 2 3 4 5 6 -Lead.\n7 7 7 7 7 7 x", 2, "Lead", {1, 2, 3, 4, 5, 6}},
        {"1 2 3 4 5 6 .Ann\rrest", 1, "Ann", {1, 2, 3, 4, 5, 6}},
        {"1 2 3 4 5 6 Cr\rkept\nnext", 0, "Cr\rkept", {1, 2, 3, 4, 5, 6}},
        {"-1 -2 3 4 5 6 \t Two words\nnext", 0, "Two words", {-1, -2, 3, 4, 5, 6}},
        {"1 2 3 4 5 6", 0, "", {1, 2, 3, 4, 5, 6}},
        {"1 2 3 4 5 6   \nName on next line", 0, "", {1, 2, 3, 4, 5, 6}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        auto m = vond_group_display::parse_update_line(r.line);
        ASSERT_TRUE(m);
        EXPECT_EQ(r.kind, m->kind);
        EXPECT_STREQ(r.name, m->name.text());
        EXPECT_THAT(
            (std::vector<int>{m->hp, m->hp_max, m->mana, m->mana_max, m->move, m->move_max}),
            ::testing::ElementsAreArray(r.values));
    }
}

TEST(group_member_line, bad_numbers_give_no_member_and_name_the_offset) {
    debug_log_capture log;
    // Null and empty input give no member. Otherwise the logged offset is the index of the failing
    // value: 3 for the "x" in fourth place, and 0 when the line starts with a name.
    EXPECT_FALSE(vond_group_display::parse_update_line(nullptr));
    EXPECT_FALSE(vond_group_display::parse_update_line(""));
    EXPECT_FALSE(vond_group_display::parse_update_line("1 2 3 x 5 6 Bad"));
    EXPECT_TRUE(log.contains("vond_group_display::parse_update_line() - bad value at offset 3.\n"));
    EXPECT_FALSE(vond_group_display::parse_update_line("Bob 1 2 3 4 5 6"));
    EXPECT_TRUE(log.contains("bad value at offset 0.\n"));
}

TEST_F(group_display_test, list_ends_at_a_bad_line_and_a_bad_first_line_hides) {
    debug_log_capture log;
    // The third line fails at its third value, offset 2, so A and B stay and D after it is never
    // read.
    display->parse_update("1 1 1 1 1 1 A\n2 2 2 2 2 2 B\n3 3 x\n4 4 4 4 4 4 D");
    ASSERT_EQ(2u, display->members.size());
    EXPECT_STREQ("B", display->members[1]->name.text());
    EXPECT_TRUE(display->IsShown());
    EXPECT_TRUE(log.contains("bad value at offset 2.\n"));

    // A first line that fails gives 0, empties the list and hides the display.
    EXPECT_EQ(0, display->parse_update("oops"));
    EXPECT_TRUE(display->members.empty());
    EXPECT_FALSE(display->IsShown());

    // Shown only while the setting is on.
    display->set_group_status_display(0);
    display->parse_update("1 1 1 1 1 1 A");
    EXPECT_FALSE(display->IsShown());
}

TEST_F(group_display_test, a_huge_group_stops_at_the_row_cap) {
    debug_log_capture log;
    // 2000 lines stop at max_rows. The height is max_rows rows of tall_height plus one each, plus
    // one more.
    display->parse_update(members_text(2000).c_str());
    EXPECT_EQ(size_t(vond_group_display::max_rows), display->members.size());
    const int capped = vond_group_display::max_rows * (display->tall_height + 1) + 1;
    EXPECT_EQ(capped, display->get_desired_height());
    EXPECT_EQ(capped, display->GetSize().y);
    EXPECT_TRUE(log.contains("the rest are not shown"));
}

TEST_F(group_display_test, height_follows_rows_and_keeps_the_bottom_in_the_left_bottom_layout) {
    EXPECT_EQ(1, display->get_desired_height());
    display->placement = 1;
    display->set_size(2, 300, 160, 1);
    display->parse_update("1 1 1 1 1 1 A\n1 1 1 1 1 1 .pet\n1 1 1 1 1 1 -B");
    // A takes a tall row and the marked .pet and -B take short rows, each plus 1. The total then
    // adds 1 and 6.
    const int desired = 1 * (display->tall_height + 1) + 2 * (display->short_height + 1) + 1 + 6;
    EXPECT_EQ(desired, display->get_desired_height());
    // With placement 1 the bottom stays at 300 + 1 = 301, so the top moves up to 301 - desired.
    EXPECT_EQ(wxRect(2, 301 - desired, 160, desired), display->GetRect());
    EXPECT_EQ(0, display->fit_height());

    // In the text area (and in the left-top layout) the top edge stays.
    display->placement = 2;
    // With placement 2, shrinking to one row keeps the top at the previous y.
    display->parse_update("1 1 1 1 1 1 A");
    EXPECT_EQ(301 - desired, display->GetRect().y);
}

TEST_F(group_display_test, a_second_block_gets_a_separator_line_unless_it_comes_first) {
    const vond_rgb outline = theme_color(slot_panel_outline);
    display->set_size(0, 0, 160, 200);
    display->parse_update("1 1 1 1 1 1 A\n1 1 1 1 1 1 B\n1 1 1 1 1 1 -C");
    vond_bitmap b(160, display->GetSize().y);
    display->render(b);
    // The separator lies below the 1-pixel top and two tall rows of height plus 1, one pixel
    // further down. It spans x 2 to 157 and leaves x 1 black.
    const int line_y = 1 + 2 * (display->tall_height + 1) + 1;
    EXPECT_EQ(outline, pixel(b, 80, line_y));
    EXPECT_EQ(outline, pixel(b, 2, line_y));
    EXPECT_EQ(outline, pixel(b, 157, line_y));
    EXPECT_EQ(vond_rgb{}, pixel(b, 1, line_y));
    // The tooltip row walk skips the separator too.
    EXPECT_EQ(1, display->member_at(1 + display->tall_height + 1));
    EXPECT_EQ(2, display->member_at(line_y + 3));
    EXPECT_EQ(-1, display->member_at(0));

    // When the block comes first no line is drawn: rows 1 to 3 stay black, y 2 maps to no member,
    // and the first member is found by y 4.
    display->parse_update("1 1 1 1 1 1 -C\n1 1 1 1 1 1 D");
    vond_bitmap first(160, display->GetSize().y);
    display->render(first);
    for (int y = 1; y < 4; y++)
        EXPECT_EQ(vond_rgb{}, pixel(first, 80, y)) << y;
    EXPECT_EQ(-1, display->member_at(2));
    EXPECT_EQ(0, display->member_at(4));
}

// The top edge of one bar, from x - 1 to x + L: T top colour, K black, S shade,
// '.' untouched.
TEST(group_bar, fill_boundary_and_shade_by_mode_and_inversion) {
    const vond_rgb body{1, 2, 3}, top{4, 5, 6}, background{7, 7, 7};
    const int x = 5, y = 3, L = 20, H = 6;
    // 2000000000 of 2147483647 fills 18 columns, so the ratio is taken without int overflow. 30 of
    // 20 is clamped to the full length.
    struct row {
        int value, max, mode, inverted, side_by_side;
        const char *top_row;
    } rows[] = {
        {10, 20, 1, 0, 0, "STTTTTTTTTK..........."},
        {5, 0, 1, 0, 0, "STTTTTTTTTTTTTTTTTTTK."},   // no maximum: full
        {0, 0, 1, 0, 0, "......................"},   // nothing at all
        {0, 100, 1, 0, 0, "ST...................."}, // the two columns at the boundary
        {20, 20, 1, 1, 0, "....................S."}, // inverted full: empty
        {5, 20, 1, 1, 0, ".....KTTTTTTTTTTTTTTS."},
        {2000000000, 2147483647, 1, 0, 0, "STTTTTTTTTTTTTTTTTK..."},
        {30, 20, 1, 0, 0, "STTTTTTTTTTTTTTTTTTTK."}, // clamped to the length
        {10, 20, 2, 0, 0, "...........KTTTTTTTTTS"},
        {5, 20, 2, 1, 0, "STTTTTTTTTTTTTTTK....."},
        {10, 20, 1, 0, 1, "STTTTTTTTTK.........S."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << "/" << r.max << " mode " << r.mode
                                        << " inverted " << r.inverted);
        vond_bitmap b(40, 12);
        b.Clear(background);
        // Worked case: 10 of 20 over L = 20 fills x to x + 9, with the last column black as the
        // boundary and the shade at x - 1. Mode 2 fills from the right end, inversion fills the
        // remaining share from the other end, and side_by_side shades in grey 128 instead of 64.
        draw_bar(b, r.value, r.max, x, y, L, H, r.mode, r.inverted, r.side_by_side, body, top);
        std::string got;
        // Reads the top row from x - 1 to x + L, 22 pixels, and spells each pixel as a letter so
        // the whole row compares as one string.
        for (int px = x - 1; px <= x + L; px++) {
            const vond_rgb c = pixel(b, px, y);
            const vond_rgb shade = r.side_by_side ? vond_rgb{128, 128, 128} : vond_rgb{64, 64, 64};
            got += c == top          ? 'T'
                   : c == vond_rgb{} ? 'K'
                   : c == shade      ? 'S'
                   : c == background ? '.'
                                     : '?';
        }
        EXPECT_EQ(r.top_row, got);
    }
}

// Setting 1 (vertical) stacks the three bars under each other; setting 2
// (horizontal) puts them side by side.
TEST_F(group_display_test, the_layout_setting_stacks_or_lines_up_the_bars) {
    const vond_rgb mana{0, 64, 160};
    display->set_size(0, 0, 160, 100);
    display->parse_update("100 100 100 100 100 100 Bob");
    // w and r are the row's width inside the one-pixel border and its tall height. B1 with u1, and
    // B2 with u2, are the test's bar length and unit for each layout. For example, w = 158 gives
    // B1 = (1106 - 21) / 16 - 3 = 64 and B2 = 155 / 3 - 3 = 48.
    const int w = 158, r = display->tall_height, x = 1, y = 1;

    display->set_group_status_display(1);
    vond_bitmap stacked(160, display->GetSize().y);
    display->render(stacked);
    const int B1 = std::max(1, (7 * w - 21) / 16 - 3);
    const int u1 = std::max(1, (r - 4) / 3);
    // Probes the middle of the second stacked bar, which is drawn in the mana colour.
    EXPECT_EQ(mana, pixel(stacked, x + 3 + B1 / 2, y + u1 + 3 + u1 / 2));

    display->set_group_status_display(2);
    vond_bitmap side(160, display->GetSize().y);
    display->render(side);
    const int B2 = std::max(1, (w - 3) / 3 - 3);
    const int u2 = std::max(1, r / 4);
    const int t = y + r - 3 * u2 / 2;
    // Side by side, the mana bar is the second of three along the row, and the old stacked spot no
    // longer shows mana.
    EXPECT_EQ(mana, pixel(side, x + B2 + 6 + B2 / 2, t + u2 / 2 + 1));
    EXPECT_NE(mana, pixel(side, x + 3 + B1 / 2, y + u1 + 3 + u1 / 2));
}
