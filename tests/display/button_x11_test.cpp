// Buttons under real X pointer input (xdotool on the private X server that
// the "_private" tests share): a press, a release outside the button, and a
// right-button press in toggle mode, counting BUTTON events and click sounds.
#include "display/label_button.h"

#include "sound/audio_flags.h"
#include "sound/mixer.h"
#include "tests/display/button_test_support.h"
#include "tests/display/text_view_support.h"
#include "tests/support/poll_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <wx/frame.h>
#include <wx/panel.h>

namespace {

class button_x11_private : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X"))
            GTEST_SKIP() << "runs inside private_x_server.pointer_and_selection_tests";
        audio_enabled = 1;
        mixer_purge();
        set_display_sound_player(play_test_sound_on_mixer);
        frame = new wxFrame(nullptr, wxID_ANY, "x11 buttons", wxPoint(100, 100), wxSize(300, 200));
        // A frame's only child would be stretched over the whole frame.
        wxPanel *panel = new wxPanel(frame);
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { ++events; });
        button = new vond_label_button(panel, wxID_ANY);
        button->set_size(20, 20, 100, 40);
        button->set_label("Press");
        frame->Show();
        ASSERT_TRUE(wait_for([&] { return button->IsShownOnScreen(); }));
        // Let the window manager-less server settle the first expose.
        pump_events(5);
    }
    void TearDown() override {
        if (!frame) return;
        // No button stays held for the tests after this one.
        xdotool({"mouseup", "1", "mouseup", "3"});
        delete frame;
        pump_events();
        audio_enabled = 0;
        mixer_purge();
        set_display_sound_player(nullptr);
    }
    // Runs the toolkit until done() holds; false after a generous limit.
    bool wait_for(const std::function<bool()> &done) {
        return poll_until(done, std::chrono::milliseconds(2), hang_limit, [] {
            pump_events(1);
            wxTheApp->ProcessPendingEvents();
        });
    }
    void xdotool(const std::vector<std::string> &args) { run_xdotool(args); }
    std::vector<std::string> at(wxPoint p) {
        return {"mousemove", std::to_string(p.x), std::to_string(p.y)};
    }
    wxPoint centre() const {
        wxPoint o = button->GetScreenPosition();
        return {o.x + 50, o.y + 20};
    }
    wxPoint outside() const {
        wxPoint o = button->GetScreenPosition();
        return {o.x + 150, o.y + 100};
    }

    wxFrame *frame = nullptr;
    vond_label_button *button = nullptr;
    int events = 0;
};

TEST_F(button_x11_private, press_acts_on_the_way_down_and_release_outside_adds_nothing) {
    xdotool(at(outside()));
    xdotool(at(centre()));
    ASSERT_TRUE(wait_for([&] { return button->get_hover() == 1; }));
    xdotool({"mousedown", "1"});
    ASSERT_TRUE(wait_for([&] { return events == 1; }));
    EXPECT_EQ(vond_image_button::state_down, button->get_state());
    EXPECT_EQ(1, mixer_active_count());

    xdotool(at(outside()));
    ASSERT_TRUE(wait_for([&] { return button->get_hover() == 0; }));
    EXPECT_EQ(vond_image_button::state_up, button->get_state());
    // The release goes to the button, which holds the pointer since the
    // press. The toolkit must have taken it before the pointer comes back:
    // a release and a return that reach it in one batch leave the return
    // unreported (no enter, no motion), which a loaded machine brings about.
    int releases = 0;
    button->Bind(wxEVT_LEFT_UP, [&](wxMouseEvent &event) {
        ++releases;
        event.Skip();
    });
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_for([&] { return releases == 1; }));
    // A full press and release elsewhere marks the end of what this button
    // may see: once the frame got it, nothing more can arrive.
    xdotool(at(centre()));
    ASSERT_TRUE(wait_for([&] { return button->get_hover() == 1; }));
    EXPECT_EQ(1, events);
    EXPECT_EQ(1, mixer_active_count());
    EXPECT_EQ(vond_image_button::state_up, button->get_state());
}

TEST_F(button_x11_private, right_press_flips_a_toggle_button) {
    button->set_toggle_mode(1);
    button->build_images();
    xdotool(at(outside()));
    xdotool(at(centre()));
    ASSERT_TRUE(wait_for([&] { return button->get_hover() == 1; }));
    xdotool({"mousedown", "3"});
    ASSERT_TRUE(wait_for([&] { return events == 1; }));
    EXPECT_EQ(vond_image_button::state_down, button->get_state());
    // The second press lands well apart from the first, so the toolkit does
    // not make a double click of the two.
    xdotool({"mouseup", "3"});
    wxPoint second = centre();
    second.x += 35;
    xdotool(at(second));
    xdotool({"mousedown", "3", "mouseup", "3"});
    ASSERT_TRUE(wait_for([&] { return events == 2; }));
    EXPECT_EQ(vond_image_button::state_up, button->get_state());
    EXPECT_EQ(2, mixer_active_count());
}

} // namespace
