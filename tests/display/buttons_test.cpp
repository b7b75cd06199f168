// Image, label and command buttons with synthetic mouse events: state,
// hover, the queued BUTTON event and its click sound, the drawn images, and
// what a command button sends.
#include "display/colour_themes.h"
#include "display/command_button.h"
#include "display/label_button.h"

#include "sound/audio_flags.h"
#include "sound/mixer.h"
#include "tests/display/button_test_support.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <wx/frame.h>

namespace {

// Each test builds its buttons on a fresh frame. The frame counts every BUTTON event that reaches
// it as a parent. Click sounds are counted separately, through the mixer's active list.
class buttons : public ::testing::Test {
  protected:
    void SetUp() override {
        audio_enabled = 1; // keep click sources on the active list to count them
        mixer_purge();
        frame = new wxFrame(nullptr, wxID_ANY, "buttons test");
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { ++button_events; });
    }
    // The frame is deleted first, and the queue is then run so that whatever the deletion left
    // pending is drained. Audio is switched off and the mixer purged, so the next test's sound
    // count starts from zero.
    void TearDown() override {
        delete frame;
        run_pending_events();
        audio_enabled = 0;
        mixer_purge();
    }
    // The event keeps its default coordinates and goes straight to the window's handler, so state
    // and hover change before this returns. What the handler posts, the BUTTON event among it,
    // waits for run_pending_events.
    void mouse(wxWindow *w, wxEventType type) {
        wxMouseEvent event(type);
        event.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(event);
    }
    // What the button shows now, drawn into a bitmap of its size.
    std::string rendered(vond_image_button *b) {
        // The whole buffer, stride times height bytes, becomes one string. Two renderings can then
        // be compared byte for byte.
        int w = 0, h = 0;
        b->GetClientSize(&w, &h);
        vond_bitmap out(w, h);
        b->render(out);
        return std::string(reinterpret_cast<const char *>(out.pixel_data()),
                           size_t(out.stride()) * h);
    }
    // Each call renders afresh, so it sees the button as it is at that moment. The first three
    // bytes of the pixel are taken as red, green and blue.
    vond_rgb colour_at(vond_image_button *b, int x, int y) {
        int w = 0, h = 0;
        b->GetClientSize(&w, &h);
        vond_bitmap out(w, h);
        b->render(out);
        const uint8_t *p = out.pixel_at(x, y);
        return {p[0], p[1], p[2]};
    }

    recording_button_host recording;
    wxFrame *frame = nullptr;
    int button_events = 0;
};

TEST_F(buttons, left_press_posts_one_event_and_one_click_each_time) {
    vond_label_button *b = make_label_button(frame);
    b->set_size(0, 0, 40, 20);
    mouse(b, wxEVT_ENTER_WINDOW);
    EXPECT_EQ(1, b->get_hover());
    mouse(b, wxEVT_LEFT_DOWN);
    EXPECT_EQ(vond_image_button::state_down, b->get_state());
    // The event is queued: it arrives after the mouse handler returned.
    EXPECT_EQ(0, button_events);
    // Running the queue delivers the BUTTON event to the frame. The click joins the mixer's active
    // list because SetUp enabled audio.
    run_pending_events();
    EXPECT_EQ(1, button_events);
    EXPECT_EQ(1, mixer_active_count());
    // A second press without a release posts again.
    mouse(b, wxEVT_LEFT_DOWN);
    run_pending_events();
    EXPECT_EQ(2, button_events);
    EXPECT_EQ(2, mixer_active_count());
    // The release only raises the button and posts nothing, so the count stays at two below.
    mouse(b, wxEVT_LEFT_UP);
    EXPECT_EQ(vond_image_button::state_up, b->get_state());
    // Double clicks and other buttons do nothing outside toggle mode.
    mouse(b, wxEVT_LEFT_DCLICK);
    mouse(b, wxEVT_RIGHT_DOWN);
    run_pending_events();
    EXPECT_EQ(2, button_events);
    EXPECT_EQ(vond_image_button::state_up, b->get_state());
}

// Leaving while the left button is held both raises the button and clears hover. The later release
// therefore adds nothing to the one event from the press.
TEST_F(buttons, leaving_while_pressed_returns_to_up_without_an_event) {
    vond_label_button *b = make_label_button(frame);
    mouse(b, wxEVT_ENTER_WINDOW);
    mouse(b, wxEVT_LEFT_DOWN);
    run_pending_events();
    ASSERT_EQ(1, button_events);
    mouse(b, wxEVT_LEAVE_WINDOW);
    EXPECT_EQ(vond_image_button::state_up, b->get_state());
    EXPECT_EQ(0, b->get_hover());
    mouse(b, wxEVT_LEFT_UP);
    run_pending_events();
    EXPECT_EQ(1, button_events);
}

// With a button held the toolkit may report crossing the edge only as
// motion outside or inside the window.
TEST_F(buttons, dragging_across_the_edge_counts_as_leaving_and_entering) {
    vond_label_button *b = make_label_button(frame);
    b->set_size(0, 0, 40, 20);
    mouse(b, wxEVT_ENTER_WINDOW);
    mouse(b, wxEVT_LEFT_DOWN);
    // No leave event is sent here. A held-button motion to x 60, past the 40-pixel width, must by
    // itself clear hover and raise the button. The way back to x 10 restores hover but not the
    // down state, so coming back in does not press again.
    wxMouseEvent out(wxEVT_MOTION);
    out.m_x = 60;
    out.m_y = 5;
    out.m_leftDown = true;
    b->GetEventHandler()->ProcessEvent(out);
    EXPECT_EQ(0, b->get_hover());
    EXPECT_EQ(vond_image_button::state_up, b->get_state());
    wxMouseEvent back(wxEVT_MOTION);
    back.m_x = 10;
    back.m_y = 5;
    back.m_leftDown = true;
    b->GetEventHandler()->ProcessEvent(back);
    EXPECT_EQ(1, b->get_hover());
    EXPECT_EQ(vond_image_button::state_up, b->get_state());
    // Only the original press posted an event; the drag out and back adds none.
    run_pending_events();
    EXPECT_EQ(1, button_events);
}

// Any mouse button flips a toggle button. Right down makes it down, and the release and leave keep
// it down. Middle down flips it back up, and the double click changes nothing. That gives one
// event and one click per flip, two of each.
TEST_F(buttons, toggle_mode_flips_on_any_button_but_not_on_double_clicks) {
    vond_label_button *b = make_label_button(frame);
    b->set_toggle_mode(1);
    mouse(b, wxEVT_RIGHT_DOWN);
    EXPECT_EQ(vond_image_button::state_down, b->get_state());
    mouse(b, wxEVT_RIGHT_UP);
    mouse(b, wxEVT_LEAVE_WINDOW); // stays down in toggle mode
    EXPECT_EQ(vond_image_button::state_down, b->get_state());
    mouse(b, wxEVT_MIDDLE_DOWN);
    EXPECT_EQ(vond_image_button::state_up, b->get_state());
    mouse(b, wxEVT_LEFT_DCLICK);
    EXPECT_EQ(vond_image_button::state_up, b->get_state());
    run_pending_events();
    EXPECT_EQ(2, button_events);
    EXPECT_EQ(2, mixer_active_count());
}

// The third set_command argument is the enabled flag, so passing 0 leaves the button disabled.
// None of the four events changes its state or hover, plays a sound or sends a line.
TEST_F(buttons, disabled_button_ignores_the_mouse_entirely) {
    vond_command_button *b = make_command_button(frame);
    b->set_command("Look", "look", 0);
    for (wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_LEFT_UP})
        mouse(b, type);
    run_pending_events();
    EXPECT_EQ(vond_image_button::state_disabled, b->get_state());
    EXPECT_EQ(0, b->get_hover());
    EXPECT_EQ(0, mixer_active_count());
    EXPECT_TRUE(button_record().sent.empty());
}

// A command button consumes its own BUTTON event. Each press sends the command with the given echo
// flag, and the origin defaults to command_from_server unless one is passed. Each press also
// counts one focus transfer and one unlock, the empty command included.
TEST_F(buttons, command_button_sends_its_command_with_echo_and_its_origin) {
    vond_command_button *b = make_command_button(frame);
    b->set_command("Look", "look around", 1);
    mouse(b, wxEVT_LEFT_DOWN);
    run_pending_events();
    // Handled by the button: the parent never sees it.
    EXPECT_EQ(0, button_events);
    b->set_command("Connect", "connect", 1, command_from_client);
    mouse(b, wxEVT_LEFT_DOWN);
    run_pending_events();
    b->set_command("", "", 1); // enabled with an empty command
    mouse(b, wxEVT_LEFT_DOWN);
    run_pending_events();
    EXPECT_THAT(button_record().sent,
                ::testing::ElementsAre(sent_line{"look around", 1, command_from_server},
                                       sent_line{"connect", 1, command_from_client},
                                       sent_line{"", 1, command_from_server}));
    EXPECT_EQ(3, button_record().focus_transfers);
    EXPECT_EQ(3, button_record().unlocks);
}

// A click queued before the button was emptied or destroyed must neither
// send the old command nor touch the gone button.
TEST_F(buttons, queued_click_after_clear_or_destruction_sends_nothing) {
    vond_command_button *b = make_command_button(frame);
    b->set_command("Kill", "kill rat", 1);
    mouse(b, wxEVT_LEFT_DOWN);
    // clear() runs between the press and the queue, so nothing is sent. The focus transfer is
    // still counted once.
    b->clear();
    run_pending_events();
    EXPECT_TRUE(button_record().sent.empty());
    EXPECT_EQ(1, button_record().focus_transfers);

    b->set_command("Kill", "kill rat", 1);
    mouse(b, wxEVT_LEFT_DOWN);
    b->Destroy();
    run_pending_events();
    EXPECT_TRUE(button_record().sent.empty());
}

// Text of 500 characters keeps 400 in both label and command. A null label is stored as an empty
// string.
TEST_F(buttons, labels_are_kept_to_400_characters_and_cut_at_the_right) {
    vond_command_button *b = make_command_button(frame);
    const std::string long_text(500, 'x');
    b->set_command(long_text.c_str(), long_text.c_str(), 1);
    EXPECT_EQ(400u, strlen(b->get_label()));
    EXPECT_EQ(400u, strlen(b->get_command()));
    b->set_label(nullptr);
    EXPECT_STREQ("", b->get_label());

    // Too wide for the button: drawn from x 0 to the right edge. Inside the
    // two-pixel bevel, everything not the face is label.
    b->set_size(0, 0, 30, 20);
    // Twenty-two wide letters cannot fit in 30 pixels. Columns 2 to 3 and 26 to 27 lie just inside
    // the bevel on either side (30 minus 2 is 28). Finding label colour in both strips shows the
    // text running from the left edge across to the right.
    b->set_label("MMMMMMMMMMMMMMMMMMMMMM");
    const vond_rgb face = theme_color(slot_lit_face);
    bool label_near_left = false, label_near_right = false;
    for (int y = 2; y < 18; ++y) {
        for (int x = 2; x < 4; ++x)
            label_near_left |= colour_at(b, x, y) != face;
        for (int x = 26; x < 28; ++x)
            label_near_right |= colour_at(b, x, y) != face;
    }
    EXPECT_TRUE(label_near_left);
    EXPECT_TRUE(label_near_right);
}

TEST_F(buttons, fit_chars_counts_what_fits_in_the_width_less_two) {
    const vond_glyph_font &font = test_ui_font();
    int w = 0;
    font.get_glyph_size('a', &w, nullptr);
    ASSERT_GT(w, 0);
    // With w as the glyph width, the room is the width less two. So 3w+2 holds three letters and
    // 3w+1 only two. A width of 1 still yields one letter, and empty text yields zero.
    struct row {
        const char *text;
        int width;
        int expected;
    } rows[] = {
        {"", 100, 0},           {"abc", 3 * w + 2, 3}, {"abcd", 3 * w + 2, 3},
        {"abcd", 3 * w + 1, 2}, {"abc", 1, 1}, // at least one
    };
    for (const row &r : rows)
        EXPECT_EQ(r.expected, fit_chars(&font, r.text, r.width)) << r.text << " " << r.width;
    // In ample width, 300 letters stop at 254, so the count has a cap that the width does not set.
    const std::string long_text(300, 'a');
    EXPECT_EQ(254, fit_chars(&font, long_text.c_str(), 100000));
}

TEST_F(buttons, images_follow_state_hover_and_lit_flag) {
    vond_command_button *b = make_command_button(frame);
    b->set_size(0, 0, 40, 20);
    b->set_command("", "x", 1);
    struct row {
        int lit, state, hover, face_slot;
    } rows[] = {
        {1, 0, 0, slot_lit_face},      {1, 0, 1, slot_lit_hover_face},
        {0, 0, 0, slot_unlit_face},    {0, 0, 1, slot_unlit_hover_face},
        {1, 1, 0, slot_pressed_face},  {0, 1, 1, slot_pressed_face},
        {1, 2, 0, slot_disabled_face},
    };
    // The state is set again after the crossing event, because crossing can change it: leaving a
    // pressed button raises it. Pixel 20,10 is the centre of the 40 by 20 button. The rows show
    // that state 1 with hover uses the pressed face whatever the lit flag, and that state 2 uses
    // the disabled face.
    for (const row &r : rows) {
        SCOPED_TRACE(r.face_slot);
        b->set_lit(r.lit);
        b->set_state(r.state);
        if (r.hover)
            mouse(b, wxEVT_ENTER_WINDOW);
        else
            mouse(b, wxEVT_LEAVE_WINDOW);
        b->set_state(r.state);
        EXPECT_EQ(theme_color(r.face_slot), colour_at(b, 20, 10));
    }
    // Toggle buttons press with their own colours.
    b->set_toggle_mode(1);
    // The images are rebuilt after the mode change. The leave event then keeps the toggle button
    // down, as in the toggle test.
    b->build_images();
    b->set_state(1);
    mouse(b, wxEVT_LEAVE_WINDOW);
    EXPECT_EQ(theme_color(slot_toggled_face), colour_at(b, 20, 10));
}

TEST_F(buttons, switching_the_theme_and_back_leaves_every_image_as_it_was) {
    // Four buttons cover lit and unlit, toggle and plain, and one disabled (i equal to 3). Each
    // button is rendered twice. The disabled one keeps its own state both times, because set_state
    // is skipped for it.
    std::vector<vond_command_button *> all;
    for (int i = 0; i < 4; ++i) {
        vond_command_button *b = make_command_button(frame);
        b->set_size(0, 30 * i, 60, 24);
        b->set_command(("Hint " + std::to_string(i)).c_str(), "x", i != 3);
        b->set_lit(i % 2);
        b->set_toggle_mode(i == 2);
        b->build_images();
        all.push_back(b);
    }
    auto snapshot = [&] {
        std::vector<std::string> images;
        for (vond_command_button *b : all) {
            for (int state : {0, 1}) {
                if (b->is_enabled()) b->set_state(state);
                images.push_back(rendered(b));
            }
        }
        return images;
    };
    const auto before = snapshot();
    // Grey must change some image. Blue must then give back every byte, which takes blue as the
    // theme in force at the start.
    switch_button_theme(theme_grey);
    for (vond_command_button *b : all)
        b->build_images();
    EXPECT_NE(before, snapshot());
    switch_button_theme(theme_blue);
    for (vond_command_button *b : all)
        b->build_images();
    EXPECT_EQ(before, snapshot());
}

TEST_F(buttons, flash_draws_the_outline_white_and_black) {
    vond_label_button *b = make_label_button(frame);
    b->set_size(0, 0, 20, 10);
    // The top row goes black as soon as the flash starts, and one 200 tick later it is white.
    // After sixteen ticks in all the flash has ended, and the outline is neither colour.
    b->start_flash();
    EXPECT_EQ(vond_rgb({0, 0, 0}), colour_at(b, 5, 0)); // step 16: black
    vond_embedded_window::tick_animations(200);
    EXPECT_EQ(vond_rgb({255, 255, 255}), colour_at(b, 5, 0));
    for (int i = 0; i < 15; ++i)
        vond_embedded_window::tick_animations(200);
    EXPECT_FALSE(b->is_flashing());
    EXPECT_NE(vond_rgb({255, 255, 255}), colour_at(b, 5, 0));
    EXPECT_NE(vond_rgb({0, 0, 0}), colour_at(b, 5, 0));
}

} // namespace
