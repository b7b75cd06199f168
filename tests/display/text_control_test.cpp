/*
 * Tests of the text control (`vond_textctrl`) through the `text_window` fixture, which supplies
 * the control, its display, the host and helpers that read lines back, place the pointer and send
 * events. Some tests call the control's methods directly. Others send it mouse and wheel events,
 * so that the event handlers update the view, the selection and the display's `following` flag.
 * Behaviour spread over time, such as autoscroll during a drag and colour flashes, is advanced by
 * calling `vond_embedded_window::tick_animations(20)` and sampling the control after each tick.
 * Copying to the X selection is checked only on a private X server.
 */
#include "display/text_control.h"

#include "display/ansi_display.h"
#include "tests/support/debug_log_capture.h"
#include "tests/display/text_window_fixture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using lines_t = std::vector<std::string>;
using text_control = text_window;

TEST_F(text_control, tabs_expand_to_the_next_column_of_eight_across_calls) {
    // Wrapping is off so that each case compares the expanded text as stored, whatever the window
    // width.
    ctrl->wrap = 0;
    struct tab_case {
        std::vector<const char *> pieces;
        lines_t expected;
    } cases[] = {
        {{"a\tb"}, {"a       b"}},        {{"x\n\ty"}, {"x", "        y"}},
        {{"ab", "\tc"}, {"ab      c"}},   {{"abcdefgh\tz"}, {"abcdefgh        z"}},
        {{"ab\r\tc"}, {"ab\r        c"}},
    };
    // Each case starts from a cleared control, so a tab's column depends only on that case's
    // pieces. In "ab\r\tc" the carriage return puts the column back to 0, so the tab gives eight
    // blanks.
    for (const tab_case &c : cases) {
        ctrl->clear();
        for (const char *p : c.pieces)
            ctrl->add_text(p);
        // The first piece names the failing case.
        EXPECT_EQ(c.expected, lines()) << c.pieces[0];
    }
}

TEST_F(text_control, leading_line_feeds_after_clear_are_dropped_once) {
    ctrl->add_text("old\n");
    ctrl->clear();
    // Only the two line feeds right after `clear()` are dropped. The line feed at the start of the
    // next call still makes the empty line between "abc" and "def".
    ctrl->add_text("\n\nabc\n");
    ctrl->add_text("\ndef");
    EXPECT_EQ((lines_t{"abc", "", "def"}), lines());
    // The column counts the three characters of "def".
    EXPECT_EQ(0, ctrl->column - 3);
}

TEST_F(text_control, text_longer_than_a_fixed_buffer_is_kept_whole) {
    ctrl->wrap = 0;
    std::string big(10000, 'q');
    // 7000 is a multiple of eight, so the tab gives eight blanks: 9999 characters plus 8 makes
    // 10007.
    big[7000] = '\t';
    ctrl->add_text(big.c_str());
    ASSERT_EQ(1u, lines().size());
    EXPECT_EQ(10000u + 7, lines()[0].size()); // the tab became 8 blanks
}

TEST_F(text_control, view_follows_new_lines_unless_locked) {
    for (int i = 0; i < 5; ++i)
        ctrl->add_text("x\n");
    // Five finished lines leave the empty last line at index 5, and the view follows it.
    EXPECT_EQ(5, ctrl->view_line);
    ctrl->scroll_locked = 1;
    ctrl->set_view_line(2);
    ctrl->add_text("y\nz\n");
    EXPECT_EQ(2, ctrl->view_line);
    // A re-wrap of a locked view starts it again at the top.
    ctrl->rewrap();
    EXPECT_EQ(0, ctrl->view_line);
    ctrl->scroll_locked = 0;
    ctrl->rewrap();
    // Unlocked, the re-wrap puts the view on the last line: five lines, plus "y" and "z", gives 7.
    EXPECT_EQ(7, ctrl->view_line);
}

// The same font given again (each login does) keeps a scrolled-back view
// and the selection; a font of other measures re-wraps on its line height.
TEST_F(text_control, a_font_of_the_same_measures_keeps_view_and_selection) {
    add_lines(30);
    ctrl->scroll_locked = 1;
    ctrl->set_view_line(12);
    ctrl->sel_start_line = ctrl->sel_end_line = 11;
    ctrl->sel_end_offset = 3;
    ctrl->selection_shown = 1;
    ctrl->set_font(&test_text_font());
    EXPECT_EQ(12, ctrl->view_line);
    EXPECT_TRUE(ctrl->has_selection());

    // The line height is expected to equal the height of the glyph 'f' in the new font.
    vond_glyph_font bigger(14, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    int f_height = 0;
    bigger.get_glyph_size('f', nullptr, &f_height);
    ctrl->set_font(&bigger);
    EXPECT_EQ(f_height, ctrl->line_height);
    EXPECT_FALSE(ctrl->has_selection());
    EXPECT_EQ(0, ctrl->view_line); // a locked view starts again at the top
    // Puts the shared test font back before the local font goes out of scope.
    ctrl->set_font(&test_text_font());
}

TEST_F(text_control, top_anchored_view_and_scroll_values) {
    ctrl->top_anchored = 1;
    ctrl->add_text("one\ntwo\nthree");
    EXPECT_EQ(0, ctrl->view_line);
    int position = -1, range = -1, thumb = -1;
    ctrl->get_scroll_values(&position, &range, &thumb);
    EXPECT_EQ(0, position);
    EXPECT_EQ(13, range);
    EXPECT_EQ(10, thumb);
    int line = -1, offset = -1;
    ctrl->translate_xy_to_line_and_offset(x_of(2), h + 1, &line, &offset);
    EXPECT_EQ(1, line);
    EXPECT_EQ(2, offset);
}

TEST_F(text_control, positions_translate_to_lines_and_offsets) {
    add_lines(3); // "line 0" .. "line 2", then an empty last line
    int line = -1, offset = -1;
    ctrl->translate_xy_to_line_and_offset(x_of(3), y_of_row(1), &line, &offset);
    EXPECT_EQ(2, line);
    EXPECT_EQ(3, offset);
    ctrl->translate_xy_to_line_and_offset(5000, y_of_row(2), &line, &offset);
    EXPECT_EQ(1, line);
    EXPECT_EQ(6, offset); // past the end: the character count
    ctrl->translate_xy_to_line_and_offset(-5, -1000, &line, &offset);
    EXPECT_EQ(0, line);
    EXPECT_EQ(0, offset);
}

// The copy is read back by another X client, on a private X server
// (private_x_server.pointer_and_selection_tests).
class text_control_private : public text_window {
  protected:
    void SetUp() override {
        // Skipping before the base `SetUp` means no window is made on the shared display.
        if (!getenv("QM_PRIVATE_X")) GTEST_SKIP() << "runs on a private X server";
        text_window::SetUp();
    }
};

TEST_F(text_control_private, selection_is_ordered_and_copied_with_wrapped_lines_joined) {
    // "0123456789" wraps after ten characters; "abcde" ends with a line feed.
    resize(10, 10);
    display->add_text("0123456789abcde\nfirst\nsecond\n");
    ASSERT_EQ((lines_t{"0123456789", "abcde", "first", "second", ""}), lines());
    ctrl->anchor_line = ctrl->drag_line = 3;
    ctrl->anchor_offset = 5;
    ctrl->drag_offset = 2;
    ctrl->selection_shown = 1;
    // `finish_selection` orders the ends. The end offset is inclusive, so offsets 2 to 5 of
    // "second" copy as "cond".
    ctrl->finish_selection();
    EXPECT_EQ(2, ctrl->sel_start_offset);
    EXPECT_EQ(5, ctrl->sel_end_offset);
    EXPECT_EQ("cond", read_primary_with_xclip());

    ctrl->anchor_line = 2;
    ctrl->anchor_offset = 3;
    ctrl->drag_line = 0;
    ctrl->drag_offset = 2;
    ctrl->finish_selection();
    EXPECT_EQ("23456789abcde\nfirs", read_primary_with_xclip());
}

TEST_F(text_control, dragging_selects_and_a_click_without_moving_selects_nothing) {
    add_lines(3);
    send(mouse(wxEVT_LEFT_DOWN, x_of(1), y_of_row(2), true));
    EXPECT_FALSE(ctrl->has_selection());
    send(mouse(wxEVT_MOTION, x_of(4), y_of_row(1), true));
    EXPECT_TRUE(ctrl->has_selection());
    EXPECT_FALSE(display->following); // a drag inside locks the view
    send(mouse(wxEVT_LEFT_UP, x_of(4), y_of_row(1), false));
    EXPECT_EQ(1, ctrl->sel_start_line);
    EXPECT_EQ(1, ctrl->sel_start_offset);
    EXPECT_EQ(2, ctrl->sel_end_line);
    EXPECT_EQ(4, ctrl->sel_end_offset);

    // A press and release at the same place leave no selection.
    send(mouse(wxEVT_LEFT_DOWN, x_of(2), y_of_row(2), true));
    send(mouse(wxEVT_LEFT_UP, x_of(2), y_of_row(2), false));
    EXPECT_FALSE(ctrl->has_selection());
}

TEST_F(text_control, a_click_on_an_address_selects_and_opens_exactly_it) {
    const std::vector<std::string> &opened_urls = host.opened_urls;
    resize(40, 10);
    display->add_text("see http://example.com/a now");
    // The address starts at offset 4 and has 20 characters, so its inclusive end is 4 + 19 = 23.
    const int start = 4, end = 23;
    // The press at offset 10 lies inside the address. It opens the address at once and selects
    // exactly it.
    send(mouse(wxEVT_LEFT_DOWN, x_of(10), y_of_row(0), true));
    EXPECT_EQ(std::vector<std::string>{"http://example.com/a"}, opened_urls);
    EXPECT_TRUE(ctrl->has_selection());
    EXPECT_EQ(start, ctrl->sel_start_offset);
    EXPECT_EQ(end, ctrl->sel_end_offset);
    EXPECT_EQ(1, ctrl->url_click_pending);
    // The release of that click changes nothing but the pending flag.
    send(mouse(wxEVT_LEFT_UP, x_of(2), y_of_row(0), false));
    EXPECT_EQ(0, ctrl->url_click_pending);
    EXPECT_TRUE(ctrl->has_selection());
    EXPECT_EQ(end, ctrl->sel_end_offset);

    // With URL linking off the same click starts an ordinary selection.
    display->set_url_hotlinking(0);
    // With linking off, the same press anchors an ordinary selection at offset 10 and opens
    // nothing more.
    send(mouse(wxEVT_LEFT_DOWN, x_of(10), y_of_row(0), true));
    EXPECT_FALSE(ctrl->has_selection());
    EXPECT_EQ(10, ctrl->anchor_offset);
    EXPECT_EQ(1u, opened_urls.size());
}

TEST_F(text_control, wheel_follows_direction_and_axis_and_gathers_smooth_steps) {
    add_lines(40);
    const int end = ctrl->get_last_line();
    // A delta of 120 scrolls three lines back and stops following.
    send(wheel(120));
    EXPECT_FALSE(display->following);
    EXPECT_EQ(end - 3, ctrl->view_line);
    // The second argument false makes the wheel event sideways, which leaves the view where it is.
    send(wheel(-120, false)); // sideways: no scrolling
    EXPECT_EQ(end - 3, ctrl->view_line);
    send(wheel(120, false));
    EXPECT_EQ(end - 3, ctrl->view_line);
    // Three deltas of 40 add up to one of 120, so the view moves three more lines.
    for (int i = 0; i < 3; ++i)
        send(wheel(40)); // a touchpad: three small turns
    EXPECT_EQ(end - 6, ctrl->view_line);
    send(wheel(-120));
    EXPECT_EQ(end - 3, ctrl->view_line);
    send(wheel(-120));
    EXPECT_EQ(end, ctrl->view_line);
    // Scrolling back down to the last line turns following on again.
    EXPECT_TRUE(display->following); // reaching the end follows again
}

TEST_F(text_control, dragging_above_scrolls_up_while_the_pointer_stays_there) {
    add_lines(60);
    const int end = ctrl->get_last_line();
    send(mouse(wxEVT_LEFT_DOWN, x_of(1), y_of_row(0), true));
    // A pointer above the window gives a negative autoscroll speed.
    send(mouse(wxEVT_MOTION, x_of(1), -height, true));
    ASSERT_LT(ctrl->autoscroll_speed, 0);
    // Each tick scrolls the view up and extends the selection while the pointer stays above.
    for (int i = 0; i < 12; ++i)
        vond_embedded_window::tick_animations(20);
    const int after_twelve = ctrl->view_line;
    EXPECT_LT(after_twelve, end - 3);
    EXPECT_TRUE(ctrl->has_selection());
    for (int i = 0; i < 12; ++i)
        vond_embedded_window::tick_animations(20);
    EXPECT_LT(ctrl->view_line, after_twelve);

    // Moving back inside the window sets the speed to 0, after which ticks no longer move the
    // view.
    send(mouse(wxEVT_MOTION, x_of(1), y_of_row(2), true));
    EXPECT_EQ(0, ctrl->autoscroll_speed);
    const int stopped = ctrl->view_line;
    for (int i = 0; i < 20; ++i)
        vond_embedded_window::tick_animations(20);
    EXPECT_EQ(stopped, ctrl->view_line);
}

TEST_F(text_control, capture_loss_ends_a_drag_with_or_without_selection) {
    debug_log_capture log(2);
    // The control is made to believe it holds the mouse, so the lost-capture event has a drag to
    // end.
    ctrl->mouse_captured = 1;
    wxMouseCaptureLostEvent lost;
    ctrl->mouse_event_handler(lost);
    EXPECT_EQ(0, ctrl->mouse_captured);
    EXPECT_FALSE(ctrl->has_selection());
    EXPECT_THAT(log.text(), testing::HasSubstr("vond_textctrl::mouse_event_handler()\n"));
}

// The background after each of n animation ticks.
std::vector<vond_rgb> flash_backgrounds(vond_textctrl *ctrl, int ticks) {
    std::vector<vond_rgb> out;
    for (int i = 0; i < ticks; ++i) {
        vond_embedded_window::tick_animations(20);
        // Samples the background after the tick, so `out[k]` is the colour after tick k + 1.
        out.push_back(ctrl->background);
    }
    return out;
}

TEST_F(text_control, colour_flash_runs_from_start_to_target_then_back_to_the_base) {
    // {0, 0, 10} is the base background that the flash returns to.
    ctrl->set_colors(vond_rgb{255, 255, 255}, vond_rgb{0, 0, 10});
    // The words are the start colour, the target colour and the duration in ticks.
    ctrl->parse_colorflash("ff0000 00ff00 10");
    EXPECT_EQ((vond_rgb{255, 0, 0}), ctrl->background);
    std::vector<vond_rgb> seen = flash_backgrounds(ctrl, 13);
    EXPECT_EQ((vond_rgb{255, 0, 0}), seen[0]);
    // Each tick moves a tenth of the way, truncated: 255 − 25.5 gives 229, and 25.5 gives 25.
    EXPECT_EQ((vond_rgb{229, 25, 0}), seen[1]);
    EXPECT_EQ((vond_rgb{0, 255, 0}), seen[10]); // green after ten ticks
    // A duration of 10 gives 11 ticks (start through target), and then the base returns.
    EXPECT_EQ((vond_rgb{0, 0, 10}), seen[11]);  // the base on the tick after
    EXPECT_EQ((vond_rgb{0, 0, 10}), seen[12]);
    EXPECT_FALSE(ctrl->is_animating());
}

TEST_F(text_control, colour_flash_words_are_checked_and_durations_clamped) {
    {
        debug_log_capture log(2);
        // With the second colour missing, both the colour read and the duration read are logged.
        ctrl->parse_colorflash("ff0000");
        EXPECT_EQ("vond_textctrl::GetColorFromHexString() - string too short.\n"
                  "vond_textctrl::parse_colorflash() - bad duration.\n",
                  log.text());
        EXPECT_FALSE(ctrl->is_animating());
    }
    {
        // A later pair without its duration keeps what came before it.
        debug_log_capture log(2);
        // The trailing colour without a duration is logged and dropped. The first pair, black to
        // blue over 2 ticks, still runs.
        ctrl->parse_colorflash("000000 0000ff 2 ffffff");
        EXPECT_EQ("vond_textctrl::parse_colorflash() - bad subsequent duration.\n", log.text());
        std::vector<vond_rgb> seen = flash_backgrounds(ctrl, 4);
        EXPECT_EQ((vond_rgb{0, 0, 255}), seen[2]);
        EXPECT_EQ((vond_rgb{0, 0, 0}), seen[3]);
    }
    // A non-hex character makes the whole colour black.
    EXPECT_EQ((vond_rgb{0, 0, 0}), vond_textctrl::GetColorFromHexString("12345g"));
    // Only the first six characters are read, and the rest is ignored.
    EXPECT_EQ((vond_rgb{0x12, 0x34, 0x56}), vond_textctrl::GetColorFromHexString("123456zz"));

    ctrl->parse_colorflash("ff0000 00ff00 99999999999999");
    // The duration is clamped. As with 10 giving 11 ticks, the steps left are the maximum plus
    // one.
    EXPECT_EQ(colorflash_max_duration + 1, ctrl->get_flash_steps_left());
}

// Reads one pixel of the back buffer.
vond_rgb pixel(vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    // The bytes at `pixel_at` are read in red, green, blue order.
    return vond_rgb{p[0], p[1], p[2]};
}

// Whether any pixel of row band [y0, y1) has the colour's hue (red only).
bool band_has_red(vond_bitmap &b, int y0, int y1, int x1) {
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < x1; ++x) {
            vond_rgb c = pixel(b, x, y);
            // Red is taken as a strong red channel with no green or blue at all, so the blue text
            // and the black background never match.
            if (c.red > 100 && c.green == 0 && c.blue == 0) return true;
        }
    return false;
}

TEST_F(text_control, only_rows_in_view_are_drawn_and_old_rows_are_erased) {
    vond_bitmap &b = ctrl->backing_bitmap();
    ctrl->set_colors(vond_rgb{255, 0, 0}, vond_rgb{0, 0, 0});
    ctrl->add_text("WWWWWWWWWW\n");
    ctrl->set_colors(vond_rgb{0, 0, 255}, vond_rgb{0, 0, 0});
    ctrl->add_text("ii");
    ctrl->render(b);
    // The bottom row occupies [bottom, bottom + h), and the row above it occupies [bottom − h,
    // bottom).
    const int bottom = height - h - 1;
    EXPECT_TRUE(band_has_red(b, bottom - h, bottom, width));  // the red row above
    EXPECT_FALSE(band_has_red(b, bottom, bottom + h, width)); // the blue row at the bottom
    // `render` clears the full-repaint request.
    EXPECT_EQ(1, ctrl->repaint_all == 0);

    // Scrolling the red row down to the bottom: the row it left is erased
    // without a full repaint.
    ctrl->set_view_line(0);
    ctrl->render(b);
    EXPECT_FALSE(band_has_red(b, bottom - h, bottom, width));
    EXPECT_TRUE(band_has_red(b, bottom, bottom + h, width));

    // Selected characters sit on the selection colour.
    ctrl->anchor_line = ctrl->drag_line = 0;
    ctrl->anchor_offset = 0;
    ctrl->drag_offset = 0;
    ctrl->selection_shown = 1;
    // Anchor and drag both at offset 0 select the first character only, because the end is
    // inclusive.
    ctrl->finish_selection();
    ctrl->render(b);
    EXPECT_EQ(vond_textctrl_selection_colour, pixel(b, 1, bottom));
    // The next glyph's cell keeps the black background.
    EXPECT_EQ((vond_rgb{0, 0, 0}), pixel(b, 1 + glyph, bottom));
}

} // namespace
