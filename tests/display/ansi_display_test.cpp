/*
 * Drives an ANSI display through the text_window fixture: bytes go in through display_socket_data
 * or add_text, and the tests read back what the text control shows (lines()), the colour stored
 * for the last character, the debug log captured meanwhile, the plain and HTML logs, the colour
 * runs, the scroll state and the backing bitmap's pixels. Escape sequences split across calls
 * still take effect, so several cases hand one sequence over in pieces. The flood tests open
 * intake ticks around the work on the backlog and compare the outcome with a display fed all at
 * once. Palette selection and HTML class names are checked last, with no display.
 */
#include "display/ansi_display.h"

#include "display/ansi_palette.h"
#include "display/display_scrollbar.h"
#include "display/scrollback_log.h"
#include "display/text_control.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"
#include "tests/display/text_window_fixture.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <wx/scrolbar.h>

namespace {

using ansi_display = text_window;
using lines_t = std::vector<std::string>;

// Unpacks 0xRRGGBB into its three channels, so 0xaa0000 gives {170, 0, 0}; the values in the
// tables stay below 2^24, so the shifts never see a sign bit.
vond_rgb rgb(int32_t packed) {
    return vond_rgb{packed >> 16 & 255, packed >> 8 & 255, packed & 255};
}

// The colour the control stored for the last character added.
vond_rgb last_char_colour(vond_textctrl *ctrl) {
    // Reads the colour at the last stored byte, so the store must hold at least one character;
    // every caller adds text first.
    const vond_text_line_store &s = ctrl->lines();
    uint64_t end = 0;
    return rgb(static_cast<int32_t>(s.colour_at(s.text_bytes() - 1, &end)));
}

// Reads in binary so the comparison with the expected log files is byte for byte, line ends
// included.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One parsing case: pieces go in as separate calls to test sequences that straddle calls, shown is
// the single line expected, colour is the last character's colour as 0xRRGGBB, and log is the
// exact debug text expected, empty when nothing may be logged.
struct parse_case {
    const char *name;
    std::vector<std::string> pieces; // handed over in separate calls
    const char *shown;
    int32_t colour;
    const char *log;
};

TEST_F(ansi_display, escape_sequences_set_colours_and_never_show) {
    const parse_case cases[] = {
        {"normal_red", {"\x1b[31mabc"}, "abc", 0xaa0000, ""},
        {"dim_replaces_bright", {"\x1b[1m\x1b[2mx"}, "x", 0x606060, ""},
        // Several parameters apply in turn, as separate sequences would.
        {"bright_then_colour", {"\x1b[1;33mWelcome"}, "Welcome", 0xffff55, ""},
        {"parameters_split_across_calls", {"\x1b[1;", "31mz"}, "z", 0xff5555, ""},
        {"reset_then_colour_then_refused_background",
         {"\x1b[1;31m", "\x1b[0;37;40mx"},
         "x",
         0xa0a0a0,
         "error in vond_ansi_display::process_ansi_code() - bad value '64'.\n"},
        {"reset_gives_the_default_colour", {"\x1b[1;31m", "\x1b[0mx"}, "x", 0xa0a0a0, ""},
        {"empty_parameters_reset", {"\x1b[31m", "\x1b[;mx"}, "x", 0xa0a0a0, ""},
        // Extended colours are consumed with their arguments and ignored.
        {"extended_colours_are_skipped_whole",
         {"\x1b[38;5;196;1m", "\x1b[48;2;255;0;0;31mx"},
         "x",
         0xff5555,
         ""},
        {"extended_colour_alone_changes_nothing", {"\x1b[38;5;33mx"}, "x", 0xa0a0a0, ""},
        {"several_parameters_with_another_final_byte",
         {"\x1b[1;2Hx"},
         "x",
         0xa0a0a0,
         "process_ansi_code(2) - ignoring unhandled code 72.\n"},
        {"black_is_refused",
         {"\x1b[30mx"},
         "x",
         0xa0a0a0,
         "error in vond_ansi_display::process_ansi_code() - bad value '48'.\n"},
        {"backgrounds_are_refused",
         {"\x1b[41mx"},
         "x",
         0xa0a0a0,
         "error in vond_ansi_display::process_ansi_code() - bad value '65'.\n"},
        {"split_across_calls", {"\x1b[3", "1mz"}, "z", 0xaa0000, ""},
        {"high_bytes_dots_and_dropped_controls",
         {"a\xe9"
          "b\r\x07"
          "c"},
         "a.bc",
         0xa0a0a0,
         ""},
        {"other_escapes_are_dropped",
         {"\x1bZx"},
         "x",
         0xa0a0a0,
         "process_ansi_code(1) - got unhandled code 90.\n"},
        {"other_final_bytes_are_dropped",
         {"\x1b[5Ax"},
         "x",
         0xa0a0a0,
         "process_ansi_code(2) - ignoring unhandled code 65.\n"},
        // A long digit run stops growing instead of overflowing.
        {"long_parameters_are_clamped",
         {"\x1b[99999999999999999999999m"
          "x"},
         "x",
         0xa0a0a0,
         "error in vond_ansi_display::process_ansi_code() - bad value '10066329'.\n"},
    };
    for (const parse_case &c : cases) {
        // Clearing before each case keeps colour and half-read sequences from one case out of the
        // next; the log capture starts after the clear so only the parsing's messages are
        // compared.
        display->clear();
        debug_log_capture log(2);
        for (const std::string &p : c.pieces)
            display->display_socket_data(p.data(), static_cast<int>(p.size()));
        // Every case expects exactly one line, so a stray control character or a leaked escape
        // byte shows up as a difference here.
        EXPECT_EQ(lines_t{c.shown}, lines()) << c.name;
        EXPECT_EQ(rgb(c.colour), last_char_colour(ctrl)) << c.name;
        EXPECT_EQ(c.log, log.text()) << c.name;
    }
}

// Reverse video changes the control's whole background, not the colour of single characters, and a
// reset puts it back to black.
TEST_F(ansi_display, reverse_video_changes_the_whole_background) {
    display->display_socket_data("\x1b[7mx", 5);
    EXPECT_EQ((vond_rgb{64, 64, 64}), ctrl->background);
    display->display_socket_data("\x1b[0my", 5);
    EXPECT_EQ((vond_rgb{0, 0, 0}), ctrl->background);
}

TEST_F(ansi_display, reset_escape_scrolls_everything_out_of_view) {
    display->add_text("x");
    // Taking the last line before the escape makes the check measure only the lines the reset
    // adds.
    const int before = ctrl->get_last_line();
    display->display_socket_data("\x1b"
                                 "c",
                                 2);
    EXPECT_EQ(before + 21, ctrl->get_last_line()); // 2 * 10 visible lines + 1
}

// Text added in the same colour joins the previous run: "ab" and "cd" make one run of 4, the 9000
// characters after the switch to '1' make a single run however long, and 'z' opens a third.
TEST_F(ansi_display, pieces_in_one_colour_form_one_run_of_any_length) {
    display->add_text("ab");
    display->add_text("cd");
    std::string long_run(9000, 'r');
    display->set_text_color(0, '1');
    display->add_text(long_run.c_str());
    display->set_text_color(0, '7');
    display->add_text("z");
    FILE *f = tmpfile();
    ASSERT_NE(nullptr, f);
    // write_plain_log returns 1 on success; the file is then rewound and read back.
    EXPECT_EQ(1, display->write_plain_log(f));
    const vond_render_runs &runs = display->render_runs();
    ASSERT_EQ(3u, runs.count());
    size_t length = 0;
    runs.run_text(0, &length);
    EXPECT_EQ(4u, length);
    runs.run_text(1, &length);
    EXPECT_EQ(9000u, length);
    EXPECT_EQ('1', runs.run(1).code);
    rewind(f);
    // The buffer is larger than the 9005 bytes written; resizing to what fread returned leaves
    // exactly the log's text.
    std::string text(10000, 0);
    text.resize(fread(&text[0], 1, text.size(), f));
    fclose(f);
    EXPECT_EQ("abcd" + long_run + "z", text);
}

// The window and the logs share one store: the window shows tabs as blanks
// and drops the line feeds that open the text, the log keeps both as
// received; text that came while updates were suspended is in both.
TEST_F(ansi_display, logs_keep_tabs_and_leading_line_feeds_the_window_does_not_show) {
    // With wrapping off each received line stays one window line, so the tab expansion can be
    // checked directly: here "ab" is padded to column 8 before "c", and the lone tab before "red"
    // becomes eight blanks.
    ctrl->wrap = 0;
    display->add_text("\n\nab\tc\n");
    display->suspend_updates();
    // Ten bytes: the five of the colour sequence, the tab, "red" and the line feed.
    display->display_socket_data("\x1b[31m\tred\n", 10);
    display->resume_updates();
    EXPECT_EQ((lines_t{"ab      c", "        red", ""}), lines());
    FILE *f = tmpfile();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1, display->write_plain_log(f));
    rewind(f);
    std::string text(100, 0);
    text.resize(fread(&text[0], 1, text.size(), f));
    fclose(f);
    // The log keeps the two leading line feeds and both tabs that the window dropped or expanded,
    // and contains the text added while updates were suspended.
    EXPECT_EQ("\n\nab\tc\n\tred\n", text);
    const vond_render_runs &runs = display->render_runs();
    // Two runs: the default colour, then the red selected while updates were suspended.
    ASSERT_EQ(2u, runs.count());
    EXPECT_EQ('1', runs.run(1).code);
}

TEST_F(ansi_display, logs_match_the_expected_files_byte_for_byte) {
    const std::string data = QM_SOURCE_DIR "/tests/display/data/";
    const char stream[] = "a\x1b[31mb\x1b[0mc\n\x1b[1m\x1b[33m<b> & x\x1b[2m dim\n";
    display->display_socket_data(stream, sizeof(stream) - 1);
    // mkstemp creates a file of a unique name; its descriptor is closed and the path reopened with
    // fopen because the log writers take a FILE pointer.
    char path[] = "/tmp/qm_scrollbackXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    FILE *f = fopen(path, "w");
    EXPECT_EQ(1, display->write_plain_log(f));
    fclose(f);
    EXPECT_EQ(read_file(data + "scrollback_expected.txt"), read_file(path));

    // The page title holds the time; the log is written as of the epoch.
    const char *old_tz = getenv("TZ");
    // The old value is copied because setenv may reuse the storage getenv's pointer refers to.
    std::string saved = old_tz ? old_tz : "";
    // TZ is set to UTC and tzset called so the time in the HTML title formats the same on every
    // machine; the same steps below restore the caller's zone for later tests.
    setenv("TZ", "UTC", 1);
    tzset();
    f = fopen(path, "w");
    EXPECT_EQ(1, write_html_log(display->render_runs(), f, 0));
    fclose(f);
    if (old_tz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(read_file(data + "scrollback_expected.html"), read_file(path));
    // Removes the temporary file; an earlier ASSERT failure returns before this and leaves it
    // behind.
    unlink(path);
}

// While updates are suspended the text reaches the store but not the control, which still shows
// only "before"; resuming refills the control from the store, and the blue selected last during
// the suspension is still in force for the text added afterwards.
TEST_F(ansi_display, refill_after_suspended_updates_shows_everything_in_the_colour_in_force) {
    display->add_text("before\n");
    display->suspend_updates();
    std::string long_run(7000, 'w');
    display->display_socket_data("\x1b[32m", 5);
    display->add_text(long_run.c_str());
    display->display_socket_data("\n\x1b[34m", 6);
    EXPECT_EQ((lines_t{"before", ""}), lines()); // nothing shown yet
    display->resume_updates();
    // Wrapping is turned off so the 7000-character line comes back as one window line;
    // set_wrapping also refills the control, as the next test shows.
    ctrl->wrap = 0;
    display->set_wrapping(0);
    EXPECT_EQ((lines_t{"before", long_run, ""}), lines());
    display->add_text("blue");
    EXPECT_EQ(rgb(0x0000cc), last_char_colour(ctrl));
}

TEST_F(ansi_display, text_control_is_refilled_when_wrapping_changes) {
    // At this size a line holds 10 characters, so the 13-character line wraps into "0123456789"
    // and "abc" until wrapping is turned off and the control is refilled.
    resize(10, 10);
    display->add_text("0123456789abc\n");
    EXPECT_EQ((lines_t{"0123456789", "abc", ""}), lines());
    display->set_wrapping(0);
    EXPECT_EQ((lines_t{"0123456789abc", ""}), lines());
}

// Records each line handed to process_line, and adds text from inside the hook to check that text
// does not reach the hook again.
class line_recorder : public vond_ansi_display {
  public:
    using vond_ansi_display::vond_ansi_display;
    void process_line(const char *line) override {
        seen.push_back(line);
        // Text a line hook adds does not come back to the hook.
        add_text("echo\n");
    }
    std::vector<std::string> seen;
};

TEST_F(ansi_display, complete_lines_and_a_flushed_prompt_reach_the_line_hook_once) {
    line_recorder *r = new line_recorder(frame, host, wxID_ANY, "recorder");
    r->set_font(&test_text_font());
    // The first piece ends in the middle of "two" after a colour sequence; the hook still receives
    // "two" whole and without the escape bytes, and the trailing "prompt> " stays a partial line
    // until flushed.
    const std::string first = "one\n\x1b[31mtw", second = "o\nprompt> ";
    r->display_socket_data(first.data(), static_cast<int>(first.size()));
    r->display_socket_data(second.data(), static_cast<int>(second.size()));
    // The "echo" lines the hook adds appear nowhere in the recorded lines.
    EXPECT_EQ((lines_t{"one", "two"}), r->seen);
    EXPECT_EQ(1, r->has_partial_line());
    r->flush_partial_line();
    EXPECT_EQ((lines_t{"one", "two", "prompt> "}), r->seen);
    EXPECT_EQ(0, r->has_partial_line());
}

TEST_F(ansi_display, scroll_lock_follows_the_wheel_the_keys_and_the_end) {
    add_lines(40);
    const int end = ctrl->get_last_line();
    // Locking stops following and sets the control's own lock flag; from then on new text leaves
    // view_line where it is.
    display->scroll_lock();
    EXPECT_FALSE(display->following);
    EXPECT_EQ(1, ctrl->scroll_locked);
    display->add_text("more\n");
    EXPECT_EQ(end, ctrl->view_line); // locked: new text does not move the view
    // view_line is the bottom row of a 10-row view, so half a page is 5 lines and a page is 10.
    display->scroll_up(100);         // at most half a page
    EXPECT_EQ(end - 5, ctrl->view_line);
    display->page_up();
    EXPECT_EQ(end - 10, ctrl->view_line);
    for (int i = 0; i < 100; ++i)
        display->scroll_up(5);
    EXPECT_EQ(9, ctrl->view_line); // line 0 in the top row
    // Bounded to 100 pages so a display that never resumes following fails the check below instead
    // of looping forever.
    for (int i = 0; i < 100 && !display->following; ++i)
        display->page_down();
    EXPECT_TRUE(display->following);
    EXPECT_EQ(ctrl->get_last_line(), ctrl->view_line);

    // A resize always returns to following.
    display->scroll_lock();
    display->scroll_up(3);
    resize(30, 12);
    EXPECT_TRUE(display->following);
}

// The thumb gives the top row: a thumb at 5 puts view_line at 15 with 10 rows; a thumb at last -
// 10 reaches the end and resumes following.
TEST_F(ansi_display, scroll_bar_locks_below_the_end_and_unlocks_at_it) {
    add_lines(40);
    display->refresh_display();
    const int last = ctrl->get_last_line();
    display->scrollbar->SetThumbPosition(5);
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK);
    display->scroll_event_handler(event);
    EXPECT_FALSE(display->following);
    EXPECT_EQ(15, ctrl->view_line);
    display->scrollbar->SetThumbPosition(last - 10);
    display->scroll_event_handler(event);
    EXPECT_TRUE(display->following);
    EXPECT_EQ(last, ctrl->view_line);
}

// The first three bytes of a bitmap pixel are read as red, green and blue.
vond_rgb pixel(vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    return vond_rgb{p[0], p[1], p[2]};
}

// The frame's outer column (x = 0) and the one inside it (x = 1) are checked at row 5: white and
// grey while following, red and dark red while locked, and black at the outer column as soon as a
// flash starts.
TEST_F(ansi_display, frame_is_red_while_locked_and_blinks_when_flashed) {
    vond_bitmap &b = display->backing_bitmap();
    display->render(b);
    EXPECT_EQ((vond_rgb{255, 255, 255}), pixel(b, 0, 5));
    EXPECT_EQ((vond_rgb{128, 128, 128}), pixel(b, 1, 5));
    add_lines(30);
    display->scroll_lock();
    display->render(b);
    EXPECT_EQ((vond_rgb{255, 0, 0}), pixel(b, 0, 5));
    EXPECT_EQ((vond_rgb{192, 0, 0}), pixel(b, 1, 5));
    display->start_flash();
    display->render(b);
    EXPECT_EQ((vond_rgb{0, 0, 0}), pixel(b, 0, 5)); // 16 steps left: black
    // Ten animation ticks of 20 advance the flash far enough that the inner column reads white
    // again.
    for (int i = 0; i < 10; ++i)
        vond_embedded_window::tick_animations(20);
    display->render(b);
    EXPECT_EQ((vond_rgb{255, 255, 255}), pixel(b, 1, 5));
}

// A flood does not hold the GUI thread: with no time left in the tick the
// text waits, in order with the client's own messages, and later ticks catch
// up to exactly what handling it at once would have shown.
TEST_F(ansi_display, flood_waits_for_later_ticks_and_keeps_its_order) {
    // Each look at the clock costs a quarter of the 1 ms budget: a few slices
    // of text per tick.
    stepping_clock clock(250);
    std::string flood;
    for (int i = 0; i < 3000; ++i)
        flood += "\x1b[3" + std::to_string(1 + i % 7) + "mline " + std::to_string(i) + "\n";
    // A tick with no time at all makes the display queue the whole flood instead of handling any
    // of it.
    vond_ansi_display::begin_intake_tick(0);
    display->display_socket_data(flood.data(), static_cast<int>(flood.size()));
    display->set_text_color(1, '3');
    display->add_text("client message\n");
    display->display_socket_data("after\n", 6);
    // The client's message and "after" queue behind the flood, which is why the backlog is larger
    // than the flood itself and nothing is shown yet.
    EXPECT_GT(display->backlog_bytes(), flood.size());
    EXPECT_EQ(0, ctrl->get_last_line());

    int ticks = 0;
    // Each tick gets a 1 ms budget; the 1000-tick cap keeps a backlog that never shrinks from
    // hanging the test.
    while (display->backlog_bytes() && ticks < 1000) {
        vond_ansi_display::begin_intake_tick(1);
        vond_ansi_display::work_backlogs();
        ++ticks;
    }
    vond_ansi_display::end_intake_tick();
    EXPECT_EQ(0u, display->backlog_bytes());
    // More than one tick proves the flood was spread over ticks rather than handled in the first.
    EXPECT_GT(ticks, 1);

    vond_ansi_display *direct = make_text_display(frame, host, "direct");
    // Sized like the fixture's display so both wrap the same text into the same lines.
    direct->set_size(0, 0, width + 4 + display->get_scrollbar_width(), height + 4);
    direct->display_socket_data(flood.data(), static_cast<int>(flood.size()));
    direct->set_text_color(1, '3');
    direct->add_text("client message\n");
    direct->display_socket_data("after\n", 6);
    // Same number of runs, same last line, and each run's text and colour equal, run by run.
    ASSERT_EQ(direct->render_runs().count(), display->render_runs().count());
    EXPECT_EQ(direct->textctrl->get_last_line(), ctrl->get_last_line());
    for (size_t i = 0; i < direct->render_runs().count(); ++i) {
        size_t a = 0, b = 0;
        const char *ta = direct->render_runs().run_text(i, &a);
        const char *tb = display->render_runs().run_text(i, &b);
        ASSERT_EQ(std::string(ta, a), std::string(tb, b)) << i;
        ASSERT_EQ(direct->render_runs().run(i).rgb, display->render_runs().run(i).rgb) << i;
    }
}

// There are no expectations: the test passes when working the backlogs after the delete neither
// crashes nor touches the deleted display.
TEST_F(ansi_display, a_display_destroyed_with_a_backlog_leaves_no_trace) {
    vond_ansi_display *doomed = make_text_display(frame, host, "doomed");
    vond_ansi_display::begin_intake_tick(0);
    doomed->display_socket_data("waiting\n", 8);
    delete doomed;
    vond_ansi_display::begin_intake_tick(50);
    vond_ansi_display::work_backlogs();
    vond_ansi_display::end_intake_tick();
}

TEST(ansi_palette, four_palettes_follow_the_setting) {
    select_ansi_palette(2);
    // Entries are indexed 3 * colour + intensity, three intensities per colour.
    EXPECT_EQ(0x00b300, (*current_ansi_palette)[3 * ansi_green + ansi_intensity_normal]);
    select_ansi_palette(3);
    EXPECT_EQ(0x808080, (*current_ansi_palette)[3 * ansi_white + ansi_intensity_bright]);
    // A setting with no palette of its own falls back to the first palette.
    select_ansi_palette(9);
    EXPECT_EQ(&vond_ansi_palettes[0], current_ansi_palette);
    EXPECT_EQ(0x774000, vond_ansi_palettes[0][3 * ansi_yellow + ansi_intensity_dim]);
    EXPECT_EQ(0xff80ff, vond_ansi_palettes[1][3 * ansi_magenta + ansi_intensity_bright]);
}

TEST(scrollback_log, html_classes_follow_code_and_attributes) {
    char buffer[16];
    // Code 0 gives the plain "white"; attribute 4 prefixes "b", 8 prefixes "d", and 0x10 adds no
    // prefix.
    EXPECT_STREQ("white", render_html_class(0, 0, buffer, sizeof(buffer)));
    EXPECT_STREQ("bpurple", render_html_class(4, '5', buffer, sizeof(buffer)));
    EXPECT_STREQ("dcyan", render_html_class(8, '6', buffer, sizeof(buffer)));
    EXPECT_STREQ("green", render_html_class(0x10, '2', buffer, sizeof(buffer)));
    debug_log_capture log(2);
    // An unknown code gives "bogus" and logs the code as a decimal number.
    EXPECT_STREQ("bogus", render_html_class(0, '9', buffer, sizeof(buffer)));
    EXPECT_EQ("error in render_get_html_color() - bad color '57'?\n", log.text());
}

} // namespace
