// The direction pad, the hint buttons and the F-key bar: what the server's
// tags make of them, their layout, and what their clicks send.
#include "display/colour_themes.h"
#include "display/command_button.h"
#include "display/direction_buttons.h"
#include "display/fkey_button.h"
#include "display/fkey_manager.h"
#include "display/hint_buttons.h"

#include "tests/display/button_test_support.h"
#include "tests/support/debug_log_capture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <wx/frame.h>

namespace {

using ::testing::ElementsAre;

// Each test gets a new frame and a freshly reset recording host. A test stores any panel it makes
// in the matching pointer so that TearDown deletes it. Pointers left null are skipped, because
// deleting null does nothing.
class button_panels : public ::testing::Test {
  protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "panels test"); }
    // Any events still queued are processed after everything is deleted, so none is left pending
    // when the next test resets the shared host.
    void TearDown() override {
        // Panels go before the window that holds their buttons.
        delete hints;
        delete pad;
        delete fkeys;
        delete frame;
        run_pending_events();
    }
    // Sends left-down and then left-up straight through the window's handler. The tests call
    // run_pending_events afterwards, because the resulting click is queued rather than handled
    // during the press. The test of bclear relies on exactly that gap.
    void press(wxWindow *w) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(event);
        wxMouseEvent up(wxEVT_LEFT_UP);
        w->GetEventHandler()->ProcessEvent(up);
    }

    // Its constructor resets the shared button_record() host before any test body runs and turns
    // on focus moves. It also routes click sounds to the mixer, and its destructor clears that
    // sound player again.
    recording_button_host recording;
    wxFrame *frame = nullptr;
    vond_hint_buttons *hints = nullptr;
    vond_direction_buttons *pad = nullptr;
    vond_fkey_manager *fkeys = nullptr;
};

TEST_F(button_panels, hint_tag_sets_a_lit_button_that_sends_its_command_as_server_text) {
    hints = make_hint_buttons(frame);
    hints->set_geometry(500, 10, 97, 400);
    // The payload's first line becomes the label. Everything after the first newline, newlines
    // included, becomes the command. Button 3 is the only one set, so it opens the first run: its
    // y of 26 is the panel's y of 10 plus 16. It takes the panel's x and width.
    hints->setup_button("b3", "Look around\nlook\nsay hi");
    vond_command_button *b = hints->button(3);
    EXPECT_STREQ("Look around", b->get_label());
    EXPECT_STREQ("look\nsay hi", b->get_command());
    EXPECT_TRUE(b->is_enabled());
    EXPECT_TRUE(b->is_lit());
    EXPECT_TRUE(b->IsShown());
    EXPECT_EQ(wxRect(500, 26, 97, 26), b->GetRect());
    press(b);
    run_pending_events();
    // A "//" command from the server is still only text for the server.
    hints->setup_button("b4", "Quit\n//quit");
    press(hints->button(4));
    run_pending_events();
    // Both clicks reach the host in press order. Each carries the command text unchanged, the same
    // second field and the server origin.
    EXPECT_THAT(button_record().sent, ElementsAre(sent_line{"look\nsay hi", 1, command_from_server},
                                                  sent_line{"//quit", 1, command_from_server}));
}

TEST_F(button_panels, hint_tags_without_a_command_or_with_odd_names) {
    debug_log_capture log;
    hints = make_hint_buttons(frame);
    for (const char *payload : {"Label only", "Label\n", "", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(payload ? payload : "(null)");
        // Button 3 is set to a working hint again before each payload, so every payload is tested
        // against a lit button with a command.
        hints->setup_button("b3", "Look\nlook");
        hints->setup_button("b3", payload);
        EXPECT_FALSE(hints->button(3)->is_enabled());
        EXPECT_FALSE(hints->button(3)->is_lit());
        EXPECT_FALSE(hints->button(3)->IsShown());
        EXPECT_STREQ("", hints->button(3)->get_command());
    }
    // A trailing character after the number makes the name unusable, so button 5 stays disabled.
    hints->setup_button("b5t", "Look\nlook");
    EXPECT_FALSE(hints->button(5)->is_enabled());
    hints->setup_button("b13", "Look\nlook");
    EXPECT_TRUE(log.contains("Warning in vond_hint_buttons::setup_button(), requested button "
                             "number 13 is bogus.  Ignoring.\n"));
    // An overlong number is only required not to fail. Nothing is checked after it.
    hints->setup_button("b99999999999999999999", "Look\nlook");
    // Valid numbers run from 1 to 12, as the loop at the end of the next test shows, so 0 is
    // rejected like 13.
    hints->setup_button("b0", "Look\nlook");
    EXPECT_TRUE(log.contains("requested button number 0 is bogus"));
}

TEST_F(button_panels, runs_of_set_hint_buttons_start_after_a_gap) {
    hints = make_hint_buttons(frame);
    hints->set_geometry(0, 100, 97, 600);
    for (const char *name : {"b2", "b3", "b7"})
        hints->setup_button(name, "x\ny");
    // Worked layout with the panel at y 100: b2 opens the first run at 100 + 16 = 116, and b3
    // follows it at a step of 33, landing on 149. Buttons 4 to 6 are unset, which leaves a gap. So
    // b7 lands at 149 + 33 + 16 = 198.
    EXPECT_EQ(116, hints->button(2)->GetRect().y);
    EXPECT_EQ(149, hints->button(3)->GetRect().y);
    EXPECT_EQ(198, hints->button(7)->GetRect().y);
    EXPECT_FALSE(hints->button(1)->IsShown());

    hints->set_shown(0);
    EXPECT_FALSE(hints->button(2)->IsShown());
    // While the panel is hidden, setting a button does not lay it out or show it. The next
    // set_shown(1) does both. Buttons 1 and 2 then form one run, so b2 moves up from 149 to 149
    // and b1 takes 116.
    hints->setup_button("b1", "x\ny"); // no layout while hidden
    EXPECT_FALSE(hints->button(1)->IsShown());
    hints->set_shown(1);
    EXPECT_TRUE(hints->button(1)->IsShown());
    EXPECT_EQ(116, hints->button(1)->GetRect().y);
    EXPECT_EQ(149, hints->button(2)->GetRect().y);

    hints->clear_buttons();
    for (int n = 1; n <= 12; ++n)
        EXPECT_FALSE(hints->button(n)->IsShown()) << n;
}

TEST_F(button_panels, connect_and_quit_are_the_clients_own_commands) {
    hints = make_hint_buttons(frame);
    hints->setup_button("b5", "x\ny");
    hints->button(5)->set_lit(0);
    // reset_buttons disables button 5 but leaves its lit flag as set_lit(0) made it.
    hints->reset_buttons();
    EXPECT_FALSE(hints->button(5)->is_enabled());
    EXPECT_FALSE(hints->button(5)->is_lit()); // reset keeps the lit flag
    hints->set_connect_quit();
    // Buttons 1 and 12 become Connect and Quit. Their clicks send "connect" and "quit" with the
    // client origin, not the server's.
    hints->layout();
    EXPECT_STREQ("Connect", hints->button(1)->get_label());
    EXPECT_STREQ("Quit", hints->button(12)->get_label());
    press(hints->button(1));
    run_pending_events();
    press(hints->button(12));
    run_pending_events();
    EXPECT_THAT(button_record().sent, ElementsAre(sent_line{"connect", 1, command_from_client},
                                                  sent_line{"quit", 1, command_from_client}));
    // A server hint in the same place is the server's again.
    hints->setup_button("b1", "Connect\nconnect");
    EXPECT_EQ(command_from_server, hints->button(1)->get_origin());
}

// "bclear" or the panel's end between a press and the queued click: the
// click sends nothing and touches no freed button.
TEST_F(button_panels, click_queued_before_bclear_or_panel_destruction_is_dropped) {
    hints = make_hint_buttons(frame);
    hints->setup_button("b1", "Kill\nkill rat");
    press(hints->button(1));
    // The click from the press is still queued when the panel is cleared. Processing it afterwards
    // must send nothing.
    hints->clear_buttons();
    run_pending_events();
    EXPECT_TRUE(button_record().sent.empty());

    hints->setup_button("b1", "Kill\nkill rat");
    press(hints->button(1));
    delete hints;
    // The pointer is nulled so that TearDown does not delete the panel a second time.
    hints = nullptr;
    run_pending_events();
    EXPECT_TRUE(button_record().sent.empty());
}

TEST_F(button_panels, direction_pad_lays_out_lights_exits_and_sends_its_words) {
    pad = make_direction_buttons(frame);
    pad->init_buttons();
    pad->set_geometry(10, 20, 97, 130);
    const char *labels[] = {"NW", "N", "NE", "W", "Out", "E", "SW", "S", "SE", "Up", "Down"};
    const char *words[] = {"nwest", "north", "neast", "west", "out", "east",
                           "swest", "south", "seast", "up",   "down"};
    // Worked layout for geometry (10, 20, 97, 130): Down and Up share the top row, 48 wide and 31
    // high. Down sits at x 10 and Up at 59, which is 10 + 48 + 1. The 3 by 3 grid below has
    // 31-pixel squares on a step of 33. It starts at y 53, which is 20 + 31 + 2, with columns at x
    // 10, 43 and 76.
    const wxRect places[] = {{10, 53, 31, 31},  {43, 53, 31, 31},  {76, 53, 31, 31},
                             {10, 86, 31, 31},  {43, 86, 31, 31},  {76, 86, 31, 31},
                             {10, 119, 31, 31}, {43, 119, 31, 31}, {76, 119, 31, 31},
                             {59, 20, 48, 31},  {10, 20, 48, 31}};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_STREQ(labels[i], pad->button(i)->get_label());
        EXPECT_STREQ(words[i], pad->button(i)->get_command());
        EXPECT_EQ(places[i], pad->button(i)->GetRect());
        EXPECT_FALSE(pad->button(i)->is_enabled());
    }
    // With no exits, only Out (index 4) stays lit.
    pad->set_exits(0);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(i == 4, pad->button(i)->is_lit()) << labels[i];
    pad->set_exits(0x3FF);
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(pad->button(i)->is_lit()) << labels[i];
    // Bit 0x01 lights north (index 1) and bit 0x200 lights Down (index 10). Up (index 9) stays
    // dark.
    pad->set_exits(0x01 | 0x200); // north and down
    EXPECT_TRUE(pad->button(1)->is_lit());
    EXPECT_TRUE(pad->button(10)->is_lit());
    EXPECT_FALSE(pad->button(9)->is_lit());

    // Every pad button starts disabled, so this press of north sends nothing. The single recorded
    // line below comes from the NW press made after enable_all.
    press(pad->button(1));
    run_pending_events(); // disabled: nothing
    pad->enable_all();
    press(pad->button(0));
    run_pending_events();
    pad->disable_all();
    EXPECT_FALSE(pad->button(0)->is_enabled());
    EXPECT_THAT(button_record().sent, ElementsAre(sent_line{"nwest", 1, command_from_client}));
}

TEST_F(button_panels, fkey_bar_lays_out_squares_from_its_height) {
    fkeys = make_fkey_manager(frame);
    // The bar's width for a height of 30 is 3 + 8 × 28 + 3 = 230. That is eight 25-pixel squares
    // on a step of 28, plus the margins at both ends.
    EXPECT_EQ(230, vond_fkey_manager::get_width(30));
    fkeys->set_geometry(100, 50, 358, 30);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(wxRect(100 + 3 + k * 28, 53, 25, 25), fkeys->button(k + 1)->GetRect()) << k;
    fkeys->set_geometry(0, 0, 358, 3);
    // A height of 3 would give a side of -2, but the square is kept at 1. Button 8 therefore sits
    // at x 3 + 7 × 4.
    EXPECT_EQ(wxRect(3 + 7 * 4, 3, 1, 1), fkeys->button(8)->GetRect());
    // The key word is "f" plus the number padded to two digits, and the window id equals the key
    // number.
    EXPECT_STREQ("f08", fkeys->button(8)->get_key_word());
    EXPECT_EQ(8, fkeys->button(8)->GetId());
}

TEST_F(button_panels, fkey_tags_set_labels) {
    debug_log_capture log;
    fkeys = make_fkey_manager(frame);
    fkeys->set_geometry(0, 0, 358, 46);
    // The label is taken from the payload's third line, and the lines after it are dropped. An
    // empty third line clears the label and makes the key inactive.
    fkeys->setup_button("bf2", "\n\nCast heal\nmore text");
    EXPECT_STREQ("Cast heal", fkeys->button(2)->get_label());
    EXPECT_TRUE(fkeys->button(2)->is_active());
    fkeys->setup_button("bf2", "\n\n");
    EXPECT_STREQ("", fkeys->button(2)->get_label());
    EXPECT_FALSE(fkeys->button(2)->is_active());
    // Keys 9 to 12 are accepted without a warning even though the bar lays out only eight. Only 0
    // and 13 are warned about.
    fkeys->setup_button("bf9", "x");
    fkeys->setup_button("bf12", "x");
    EXPECT_EQ("", log.text());
    fkeys->setup_button("bf0", "x");
    EXPECT_TRUE(log.contains("Warning in vond_fkey_manager::setup_button(), requested button "
                             "number 0 is bogus.  Ignoring.\n"));
    fkeys->setup_button("bf13", "x");
    EXPECT_TRUE(log.contains("requested button number 13 is bogus"));
}

TEST_F(button_panels, fkey_click_sends_its_word_only_while_playing) {
    fkeys = make_fkey_manager(frame);
    press(fkeys->button(3));
    run_pending_events();
    // When the host is not playing, the click sends nothing but still moves the focus once.
    EXPECT_TRUE(button_record().sent.empty());
    EXPECT_EQ(1, button_record().focus_transfers);
    button_record().playing = 1;
    press(fkeys->button(3));
    run_pending_events();
    EXPECT_THAT(button_record().sent, ElementsAre(sent_line{"f03", 0, command_from_client}));
    // The host's unlock count is 2 after the two clicks.
    EXPECT_EQ(2, button_record().unlocks);
}

TEST_F(button_panels, fkey_images_follow_the_active_look_and_the_state) {
    fkeys = make_fkey_manager(frame);
    fkeys->set_geometry(0, 0, 358, 46); // 41 by 41 buttons
    vond_fkey_button *b = fkeys->button(1);
    auto face = [&] {
        vond_bitmap out(41, 41);
        b->render(out);
        // The sample point sits inside the 41-pixel face, clear of the bevel and the caption, so
        // it shows only the face colour.
        const uint8_t *p = out.pixel_at(36, 37); // inside the bevel, clear of text
        return vond_rgb{p[0], p[1], p[2]};
    };
    auto hover = [&](bool on) {
        wxMouseEvent event(on ? wxEVT_ENTER_WINDOW : wxEVT_LEAVE_WINDOW);
        b->GetEventHandler()->ProcessEvent(event);
    };
    struct row {
        int active, hovering, state, slot;
    } rows[] = {
        {1, 0, 0, slot_lit_face},      {1, 1, 0, slot_lit_hover_face},
        {0, 0, 0, slot_disabled_face}, {0, 1, 0, slot_unlit_face},
        {1, 0, 1, slot_pressed_face},  {0, 1, 1, slot_pressed_face},
        {1, 0, 2, slot_disabled_face},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.slot);
        b->setup("Cast heal", r.active);
        hover(r.hovering);
        b->set_state(r.state);
        EXPECT_EQ(theme_color(r.slot), face());
    }
    // The caption is drawn in white (blended at its edges) in the top-left
    // corner, on a face with no red in it.
    b->set_state(0);
    vond_bitmap out(41, 41);
    b->render(out);
    int brightest = 0;
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x)
            brightest = std::max<int>(brightest, out.pixel_at(x, y)[0]);
    EXPECT_GT(brightest, 128);
}

// Label wrap in a font where every character is w pixels wide: a button of
// width 2 + k * w fits k characters.
TEST_F(button_panels, fkey_labels_wrap_into_two_lines) {
    const vond_glyph_font &font = test_ui_font();
    int w = 0;
    font.get_glyph_size('a', &w, nullptr);
    int w_space = 0;
    font.get_glyph_size(' ', &w_space, nullptr);
    // Each row's width of 2 + fits × w holds exactly fits characters only when every glyph is w
    // wide.
    ASSERT_EQ(w, w_space) << "the test font must be monospace";
    struct row {
        const char *label;
        int fits;
        const char *line1;
        const char *line2;
    } rows[] = {
        {"heal", 8, "heal", ""},
        {"cast heal", 9, "cast heal", ""},
        {"cast heal now", 9, "cast heal", "now"},
        {"cast heal now", 7, "cast", "heal"},              // last whole word; "no" fragment dropped
        {"cast  heal", 7, "cast", "heal"},                 // blanks skipped
        {"fireball storm", 4, "fire", "stor"},             // first word cut; rest dropped
        {"fireball", 4, "fire", ""},                       // no second word
        {"a\tb\nc", 5, "a b c", ""},                       // TAB and newline shown as spaces
        {"go east then go west", 8, "go east", "then go"}, // "then go w": lone letter dropped
        {"go east ab cd efgh", 8, "go east", "ab cd"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.label);
        vond_fixed_string one, two;
        wrap_fkey_label(&font, r.label, 2 + r.fits * w, one, two);
        EXPECT_STREQ(r.line1, one.text());
        EXPECT_STREQ(r.line2, two.text());
    }
}

// Line 2 keeps at most 98 characters; the end checks may look beyond them.
TEST_F(button_panels, fkey_long_second_line_is_clamped) {
    const vond_glyph_font &font = test_ui_font();
    int w = 0;
    font.get_glyph_size('a', &w, nullptr);
    std::string label = "a " + std::string(99, 'b') + " c d e";
    vond_fixed_string one, two;
    wrap_fkey_label(&font, label.c_str(), 2 + 1 * w, one, two);
    EXPECT_STREQ("a", one.text());
    EXPECT_EQ(std::string(1, 'b'), two.text());
    label = "xx " + std::string(97, 'b') + " cd e f g" + std::string(150, 'h');
    wrap_fkey_label(&font, label.c_str(), 2 + 2 * w, one, two);
    EXPECT_STREQ("xx", one.text());
    EXPECT_EQ(std::string(2, 'b'), two.text());
    // 254 characters fit, but line 2 keeps 98; the space at its place 252 is
    // beyond them and does not count.
    label = "xx " + std::string(252, 'b') + " " + std::string(50, 'b');
    wrap_fkey_label(&font, label.c_str(), 2 + 300 * w, one, two);
    EXPECT_STREQ("xx", one.text());
    EXPECT_EQ(std::string(98, 'b'), two.text());
}

} // namespace
