/*
 * Drives the input line of a vond_input_window with made-up wx key-down, key-up and wheel events
 * and checks what it asks of a recording_input_host: the calls it logs, the lines it sends, the
 * text it prints and the settings it reads. SetUp builds a fresh frame and window for each test,
 * attaches the host and turns keypad walking on. The helpers call the line's handlers directly, so
 * no real X input is involved. Results are read from host.calls, the line's text and selection,
 * and the history slots from 2 up. A subclass runs the clipboard test only on a private X server,
 * and the last test checks the window's border layout and flash.
 */
#include "display/input_line.h"

#include "display/clipboard.h"
#include "display/command_origin.h"
#include "display/input_window.h"
#include "tests/display/recording_input_host.h"

#include <cstdlib>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Bit flags for the modifiers argument of press and tap; each bit sets one modifier of the event,
// so they combine freely, as in ctrl | shift.
enum { ctrl = 1, shift = 2, alt = 4, meta = 8 };

class input_line : public ::testing::Test {
  protected:
    void SetUp() override {
        frame =
            new wxFrame(nullptr, wxID_ANY, "input line test", wxDefaultPosition, wxSize(400, 100));
        window = new vond_input_window(frame, wxID_ANY, "main input window");
        window->set_size(0, 0, 400, 48);
        frame->Show();
        line().set_host(&host);
        // Walking is on by default, so keypad presses send commands unless a test turns the
        // setting off.
        host.settings[input_keypad_walking] = 1;
    }
    void TearDown() override {
        // Destroy takes the child window along with the frame; ProcessIdle lets wx delete it
        // before the next test builds a new one.
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }

    vond_line_edit &line() { return window->line_edit; }

    // One key-down; true when the key went on to the text control.
    bool press(int code, int modifiers = 0) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetControlDown(modifiers & ctrl);
        event.SetShiftDown(modifiers & shift);
        event.SetAltDown(modifiers & alt);
        event.SetMetaDown(modifiers & meta);
        line().key_down_handler(event);
        // The line calls Skip on keys it leaves to the text control, so true means passed on and
        // false means consumed.
        return event.GetSkipped();
    }
    void release(int code) {
        wxKeyEvent event(wxEVT_KEY_UP);
        event.m_keyCode = code;
        line().key_up_handler(event);
    }
    bool tap(int code, int modifiers = 0) {
        bool skipped = press(code, modifiers);
        // The release tells the line the key is no longer held; without it, the next press of the
        // same key would count as auto-repeat.
        release(code);
        return skipped;
    }
    void type_and_send(const wxString &text) {
        // ChangeValue sets the text without a text-changed event; with the caret at the end, the
        // tap of Return sends it as Enter would.
        line().ChangeValue(text);
        line().SetInsertionPointEnd();
        tap(WXK_RETURN);
    }
    std::string text() { return line().GetValue().ToStdString(); }
    std::vector<std::string> stored() {
        std::vector<std::string> lines;
        const vond_command_history &h = line().get_history();
        // Slot 2 holds the newest stored line, and older ones follow until slot returns null. For
        // example, sending "cafe" and then a 9999-character line gives that line first and "cafe"
        // second.
        for (int i = 2; h.slot(i); i++)
            lines.push_back(h.slot(i)->ToStdString());
        return lines;
    }
    void wheel(int rotation, wxMouseWheelAxis axis = wxMOUSE_WHEEL_VERTICAL) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        // With a delta of 120, a rotation of 120 is one whole notch, and smaller rotations are
        // fractions of one.
        event.m_wheelDelta = 120;
        event.m_wheelAxis = axis;
        line().mouse_wheel_handler(event);
    }

    wxFrame *frame = nullptr;
    vond_input_window *window = nullptr;
    recording_input_host host;
};

} // namespace

// Both identical lines reach the host, each marked echo 1 and origin 0 as typed text, but
// back-to-back duplicates are stored only once. After sending, the line is empty.
TEST_F(input_line, enter_sends_the_line_typed_and_stores_it_once) {
    line().select_history_set(2);
    type_and_send("look");
    type_and_send("look");
    EXPECT_THAT(host.calls,
                ElementsAre("command look echo 1 origin 0", "command look echo 1 origin 0"));
    EXPECT_EQ(text(), "");
    type_and_send("north");
    type_and_send("look");
    EXPECT_THAT(stored(), ElementsAre("look", "north", "look"));
}

// "café" is sent as "cafe". An empty line is sent but not stored. A 10000-character line is sent
// but not stored, while a 9999-character one is stored, so the storing limit lies between those
// two lengths.
TEST_F(input_line, enter_converts_to_seven_bits_and_skips_empty_and_long_lines) {
    line().select_history_set(1);
    type_and_send(wxString::FromUTF8("caf\xc3\xa9"));
    type_and_send("");
    type_and_send(wxString(10000, 'x'));
    type_and_send(wxString(9999, 'y'));
    ASSERT_EQ(host.lines.size(), 4u);
    EXPECT_EQ(host.lines[0], "cafe");
    EXPECT_EQ(host.lines[1], "");
    EXPECT_EQ(host.lines[2].size(), 10000u);
    EXPECT_THAT(stored(), ElementsAre(std::string(9999, 'y'), "cafe"));
}

TEST_F(input_line, enter_returns_the_locked_output_to_the_newest_text_first) {
    host.following = 0;
    type_and_send("say hi");
    // When the output is not following, the line asks for unlock before it sends the command.
    EXPECT_THAT(host.calls, ElementsAre("unlock", "command say hi echo 1 origin 0"));
}

TEST_F(input_line, password_style_hides_and_forgets_what_is_typed) {
    line().select_history_set(2);
    host.playing = 1;
    host.settings[input_cmd_pushthrough] = 1;
    type_and_send("look");
    line().set_password_style();
    EXPECT_EQ(line().is_normal_style(), 0);
    type_and_send("secret");
    EXPECT_EQ(host.lines.back(), "secret");
    EXPECT_THAT(stored(), ElementsAre("look"));
    // Even with the sent line kept selected otherwise, a hidden one goes.
    EXPECT_EQ(text(), "");
    EXPECT_EQ(line().GetStringSelection(), "");
    // In password style the text is black on a black background; normal style brings back the
    // white text.
    EXPECT_EQ(line().GetForegroundColour(), *wxBLACK);
    tap(WXK_UP);
    EXPECT_EQ(text(), "look");
    EXPECT_EQ(line().GetForegroundColour(), *wxBLACK);
    EXPECT_EQ(line().GetBackgroundColour(), *wxBLACK);
    line().set_normal_style();
    EXPECT_EQ(line().is_normal_style(), 1);
    EXPECT_EQ(line().GetForegroundColour(), *wxWHITE);
}

// Pushthrough only keeps the line when the host reports playing; otherwise the line empties as
// usual.
TEST_F(input_line, pushthrough_keeps_the_sent_line_selected_while_playing) {
    line().select_history_set(2);
    host.settings[input_cmd_pushthrough] = 1;
    type_and_send("first");
    EXPECT_EQ(text(), ""); // not playing: emptied
    host.playing = 1;
    type_and_send("second");
    EXPECT_EQ(text(), "second");
    EXPECT_EQ(line().GetStringSelection(), "second");
    // Up skips the line just sent.
    tap(WXK_UP);
    EXPECT_EQ(text(), "first");

    type_and_send("third");
    long from = -1, to = -1;
    // Home on a kept selection drops the selection and moves the caret to 0, keeping the text.
    tap(WXK_HOME);
    line().GetSelection(&from, &to);
    EXPECT_EQ(from, to);
    EXPECT_EQ(line().GetInsertionPoint(), 0);
    EXPECT_EQ(text(), "third");
}

// Only the first press of a held keypad key walks; the repeats are consumed without a command.
// Keypad commands carry origin 1.
TEST_F(input_line, keypad_walks_once_per_press) {
    EXPECT_FALSE(press(WXK_NUMPAD_UP));
    EXPECT_FALSE(press(WXK_NUMPAD_UP)); // held: swallowed
    EXPECT_FALSE(press(WXK_NUMPAD_UP));
    release(WXK_NUMPAD_UP);
    host.following = 0;
    // With following off, the centre key sends unlock before its scan, while the north press
    // before it, with the host's own default following value, sent no unlock.
    tap(WXK_NUMPAD_BEGIN);
    EXPECT_THAT(host.calls, ElementsAre("command north echo 1 origin 1", "unlock",
                                        "command scan -dc echo 1 origin 1"));
    host.calls.clear();
    // With Shift, or with walking off, it is an ordinary key.
    EXPECT_TRUE(tap(WXK_NUMPAD_UP, shift));
    host.settings[input_keypad_walking] = 0;
    EXPECT_TRUE(tap(WXK_NUMPAD_UP));
    EXPECT_THAT(host.calls, IsEmpty());
}

// Control with a digit opens that popup, with '0' as popup 10. Control+Shift+3 flips
// input_hpbar_enable from what the host holds: 1 and then 0. Control+Shift+6 is bound to nothing,
// so it logs no call.
TEST_F(input_line, control_digits_open_popups_and_toggle_panels_without_repeat) {
    EXPECT_FALSE(press('3', ctrl));
    EXPECT_FALSE(press('3', ctrl)); // auto-repeat: swallowed
    release('3');
    tap('3', ctrl | shift);
    tap('3', ctrl | shift);
    tap('0', ctrl);
    tap('6', ctrl | shift);
    EXPECT_THAT(host.calls,
                ElementsAre("popup 3", "set " + std::to_string(input_hpbar_enable) + " 1",
                            "set " + std::to_string(input_hpbar_enable) + " 0", "popup 10"));
}

// Control+Up logs lock and then scrolls half a page on every press, auto-repeat included. Adding
// Shift scrolls by 2 instead. A plain PageDown scrolls half a page with no lock before it.
TEST_F(input_line, control_scrolling_repeats_and_locks_first) {
    press(WXK_UP, ctrl);
    press(WXK_UP, ctrl); // held: scrolling repeats
    release(WXK_UP);
    tap(WXK_DOWN, ctrl | shift);
    tap(WXK_PAGEUP, ctrl | shift);
    tap(WXK_PAGEDOWN);
    EXPECT_THAT(host.calls, ElementsAre("lock", "up half", "lock", "up half", "lock", "down 2",
                                        "lock", "up 2", "down half"));
}

// Shift+F5 and Control+F3 send their words with echo 0, each followed by an unlock. Alt+F5 has no
// word, so it is passed on even while playing.
TEST_F(input_line, function_keys_send_words_only_while_playing) {
    EXPECT_TRUE(tap(WXK_F5)); // not playing: passed on
    host.playing = 1;
    EXPECT_FALSE(tap(WXK_F5, shift));
    EXPECT_FALSE(tap(WXK_F3, ctrl));
    EXPECT_TRUE(tap(WXK_F5, alt));
    EXPECT_THAT(host.calls, ElementsAre("command sf05 echo 0 origin 1", "unlock",
                                        "command cf03 echo 0 origin 1", "unlock"));
}

TEST_F(input_line, up_and_down_browse_and_stay_inside_the_history) {
    line().select_history_set(2);
    type_and_send("one");
    type_and_send("two");
    line().ChangeValue("draft");
    line().SetInsertionPointEnd();
    // The first Up keeps "draft" as the text below the newest entry, and Down past "two" brings it
    // back.
    tap(WXK_UP);
    EXPECT_EQ(text(), "two");
    tap(WXK_UP);
    tap(WXK_UP); // the oldest: nothing happens
    EXPECT_EQ(text(), "one");
    tap(WXK_DOWN);
    tap(WXK_DOWN);
    EXPECT_EQ(text(), "draft");
    tap(WXK_DOWN);
    EXPECT_EQ(text(), "");
    line().ChangeValue("typed below");
    line().SetInsertionPointEnd();
    // Once the line has gone below the history, Down keeps it empty and the "typed below" text is
    // not kept. Up then returns "draft", not "typed below".
    for (int i = 0; i < 3; i++) {
        tap(WXK_DOWN);
        EXPECT_EQ(text(), "");
    }
    tap(WXK_UP);
    EXPECT_EQ(text(), "draft");
}

TEST_F(input_line, up_and_down_move_between_lines_of_a_multi_line_text) {
    line().ChangeValue("abc\ndef\nghi");
    // Offsets in "abc\ndef\nghi": newlines at 3 and 7, end at 11. From 5, Up goes to 3 and then 0;
    // Down goes to 3, 7 and 11; the text never changes.
    line().SetInsertionPoint(5); // in "def"
    tap(WXK_UP);
    EXPECT_EQ(line().GetInsertionPoint(), 3);
    tap(WXK_UP);
    EXPECT_EQ(line().GetInsertionPoint(), 0);
    tap(WXK_DOWN);
    EXPECT_EQ(line().GetInsertionPoint(), 3);
    tap(WXK_DOWN);
    EXPECT_EQ(line().GetInsertionPoint(), 7);
    tap(WXK_DOWN);
    EXPECT_EQ(line().GetInsertionPoint(), 11);
    EXPECT_EQ(text(), "abc\ndef\nghi");
}

TEST_F(input_line, history_listing_shows_the_19_newest_oldest_first) {
    line().select_history_set(2);
    for (int i = 0; i < 25; i++)
        type_and_send(wxString::Format("cmd%d", i));
    line().show_history();
    std::string expected = "[begin]\nRecent Command History:";
    for (int n = 19; n >= 1; n--)
        expected += wxString::Format("\n%2d - cmd%d", n, 25 - n).ToStdString();
    expected += "\n";
    EXPECT_EQ(host.printed, expected);
}

TEST_F(input_line, escape_follows_the_channel_then_clears_the_line) {
    line().ChangeValue("half");
    host.channel_following = 0;
    // With the channel not followed, this Escape only asks to follow it and leaves the text alone.
    tap(WXK_ESCAPE);
    EXPECT_EQ(text(), "half");
    // The second Escape empties the line, and the remaining calls in the list come from these
    // later presses.
    tap(WXK_ESCAPE);
    EXPECT_EQ(text(), "");
    host.following = 0;
    tap(WXK_ESCAPE);
    EXPECT_THAT(host.calls, ElementsAre("channel follow 1", "clear output selection",
                                        "clear channel selection", "unlock"));
}

// Control+R walks back through the lines holding what was typed, newest
// first; Escape puts the typed text back, and only then does Escape not
// keep its own meaning; any other key takes the line found.
TEST_F(input_line, control_r_searches_the_history_back_and_escape_restores) {
    for (const char *sent : {"cast fireball", "north", "cast heal", "look"})
        type_and_send(sent);
    host.calls.clear();
    line().ChangeValue("cast");
    line().SetInsertionPointEnd();
    // "cast" first matches "cast heal", since the newer "look" does not contain it.
    EXPECT_FALSE(tap('R', ctrl));
    EXPECT_EQ(text(), "cast heal");
    // A tap of Control alone between searches does not end the search.
    tap(WXK_CONTROL);
    EXPECT_FALSE(tap('R', ctrl));
    EXPECT_EQ(text(), "cast fireball");
    EXPECT_FALSE(tap('R', ctrl)); // no older match: the line stays
    EXPECT_EQ(text(), "cast fireball");
    EXPECT_FALSE(tap(WXK_ESCAPE));
    EXPECT_EQ(text(), "cast");
    EXPECT_THAT(host.calls, IsEmpty()); // Escape did nothing else
    tap(WXK_ESCAPE);                    // no search now: Escape empties the line as ever
    EXPECT_EQ(text(), "");

    line().ChangeValue("nor");
    line().SetInsertionPointEnd();
    tap('R', ctrl);
    EXPECT_EQ(text(), "north");
    tap(WXK_RETURN);
    EXPECT_EQ(host.lines.back(), "north");
    // Enter stores the found line again, so "north" becomes the newest entry.
    EXPECT_EQ(stored().front(), "north");
    // The search ended with Enter: a new one starts from the newest line.
    line().ChangeValue("o");
    line().SetInsertionPointEnd();
    tap('R', ctrl);
    // A new search starts from the newest line: "north" contains "o", then "look" is the next
    // older match.
    EXPECT_EQ(text(), "north");
    tap('R', ctrl);
    EXPECT_EQ(text(), "look");
}

// A hidden line is never searched for or replaced, and a search that runs
// when the server hides the line ends without showing anything.
TEST_F(input_line, control_r_leaves_a_hidden_line_alone) {
    type_and_send("say secret plans");
    line().ChangeValue("secret");
    line().SetInsertionPointEnd();
    tap('R', ctrl);
    // A normal line is searched as usual; the checks after the style change show the hidden one is
    // not.
    EXPECT_EQ(text(), "say secret plans");
    line().set_password_style();
    line().ChangeValue("secret");
    tap('R', ctrl);
    EXPECT_EQ(text(), "secret");
    tap(WXK_ESCAPE);
    EXPECT_FALSE(line().is_searching_history());
}

TEST_F(input_line, other_keys_end_the_scroll_lock_unless_it_is_locking) {
    host.following = 0;
    EXPECT_TRUE(tap('A'));
    // An ordinary key brings the output back to following, unless input_locking_scrollback is set.
    EXPECT_EQ(host.following, 1);
    host.following = 0;
    host.settings[input_locking_scrollback] = 1;
    EXPECT_TRUE(tap('B'));
    EXPECT_EQ(host.following, 0);
    EXPECT_TRUE(tap(WXK_RETURN, ctrl)); // Control+Enter is the text control's
    EXPECT_THAT(host.lines, IsEmpty());
}

TEST_F(input_line, control_c_breaks_or_drops_the_output_selection_on_an_empty_line) {
    host.output_selection = 1;
    tap('C', ctrl);
    tap('C', ctrl);
    tap('D', ctrl);
    tap('\\', ctrl);
    EXPECT_THAT(host.calls, ElementsAre("clear output selection", "break", "break", "abort"));
}

// The clipboard belongs to a whole X server: this runs on a private one
// (see private_x_server), away from tests that take it meanwhile.
class input_line_private : public input_line {
  protected:
    void SetUp() override {
        // Without QM_PRIVATE_X the test is skipped before the base SetUp runs, so frame stays
        // null.
        if (!getenv("QM_PRIVATE_X")) GTEST_SKIP() << "runs on a private X server";
        input_line::SetUp();
    }
    void TearDown() override {
        // Checking frame keeps TearDown from destroying a frame that a skipped SetUp never made.
        if (frame) input_line::TearDown();
    }
};

TEST_F(input_line_private, control_c_copies_the_selection_but_never_a_hidden_one) {
    // The process id makes the marker unique to this run, so stale clipboard contents cannot match
    // it.
    const wxString marker = wxString::Format("marker-%d", (int)getpid());
    line().ChangeValue("say " + marker);
    line().SetSelection(4, 4 + marker.length());
    // With a selection, Control+C copies it, drops the selection and logs no host call.
    tap('C', ctrl);
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_EQ(line().GetStringSelection(), "");
    wxString copied;
    ASSERT_EQ(get_clipboard_data(copied), 1);
    EXPECT_EQ(copied, marker);

    line().set_password_style();
    line().ChangeValue("hunter2");
    // In wx, (-1, -1) selects all the text.
    line().SetSelection(-1, -1);
    tap('C', ctrl);
    wxString after;
    get_clipboard_data(after);
    EXPECT_NE(after, "hunter2");
}

TEST_F(input_line, wheel_honours_direction_axis_and_partial_steps) {
    // One notch up gives "up 3" and one notch down gives "down 3". A rotation of 0 and horizontal
    // wheel motion give nothing.
    wheel(120);
    wheel(-120);
    wheel(0);
    wheel(240, wxMOUSE_WHEEL_HORIZONTAL);
    // Smooth scrolling: fractions add up to a step in their own direction.
    for (int i = 0; i < 4; i++)
        wheel(30);
    // -30 and -100 make -130, past one notch: "down 3". The -20 adds no step, and the 360 after it
    // still gives three whole notches, "up 9", untouched by fractions left in the other direction.
    wheel(-30);
    wheel(-100);
    wheel(-20);
    wheel(360);
    EXPECT_THAT(host.calls, ElementsAre("lock", "up 3", "lock", "down 3", "lock", "up 3", "lock",
                                        "down 3", "lock", "up 9"));
}

TEST(input_window, places_the_line_inside_its_border_and_flashes_the_frame) {
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "input window test");
    vond_input_window *w = new vond_input_window(frame, wxID_ANY, "main input window");
    // The line edit's name is the window's name with " input window" added, and it shares the
    // window's id.
    EXPECT_EQ(w->line_edit.GetName(), "main input window input window");
    EXPECT_EQ(w->line_edit.GetId(), w->GetId());
    w->set_size(10, 20, 300, 40);
    // The line sits 2 px in from the sides and 1 px from the top and bottom: 300x40 gives 296x38.
    EXPECT_EQ(w->line_edit.GetPosition(), wxPoint(2, 1));
    EXPECT_EQ(w->line_edit.GetSize(), wxSize(296, 38));
    w->set_size(0, 0, 3, 2);
    // 3x2 would leave -1x0 inside the border, so the size is held at 1x1.
    EXPECT_EQ(w->line_edit.GetSize(), wxSize(1, 1));

    w->set_size(0, 0, 10, 6);
    vond_bitmap &b = w->backing_bitmap();
    auto colour = [&](int x, int y) {
        const uint8_t *p = b.pixel_at(x, y);
        return vond_rgb{p[0], p[1], p[2]};
    };
    w->render(b);
    // In a 10x6 bitmap, the outer ring at column 0, columns 8 and up, row 0 and row 5 is white.
    // Column 1 is grey, and the inside is black.
    EXPECT_EQ(colour(0, 3), (vond_rgb{255, 255, 255}));
    EXPECT_EQ(colour(1, 3), (vond_rgb{128, 128, 128}));
    EXPECT_EQ(colour(8, 3), (vond_rgb{255, 255, 255}));
    EXPECT_EQ(colour(4, 0), (vond_rgb{255, 255, 255}));
    EXPECT_EQ(colour(4, 5), (vond_rgb{255, 255, 255}));
    EXPECT_EQ(colour(4, 3), (vond_rgb{0, 0, 0}));

    w->start_flash(); // 16 steps left: black
    w->render(b);
    EXPECT_EQ(colour(0, 3), (vond_rgb{0, 0, 0}));
    EXPECT_EQ(colour(1, 3), (vond_rgb{0, 0, 0}));
    vond_embedded_window::tick_animations(200); // 15: white
    w->render(b);
    // Each 200 tick moves the flash one step, alternating black and white.
    EXPECT_EQ(colour(1, 3), (vond_rgb{255, 255, 255}));
    for (int i = 0; i < 15; i++)
        vond_embedded_window::tick_animations(200);
    // Sixteen ticks in all end the flash, and the grey border comes back.
    EXPECT_FALSE(w->is_animating());
    w->render(b);
    EXPECT_EQ(colour(1, 3), (vond_rgb{128, 128, 128}));
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
