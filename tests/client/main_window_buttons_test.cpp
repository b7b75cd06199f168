// The main window's button panels against the real test server: hint buttons
// the server sends are clicked and their commands arrive as plain text (even a
// "//" one), the "dirs" tag lights the direction pad, and the offline
// display's Connect button starts a second session. Clicks go through the
// buttons' own mouse handling and queued events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>

#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "display/colour_themes.h"
#include "display/command_button.h"
#include "display/direction_buttons.h"
#include "display/fkey_button.h"
#include "display/fkey_manager.h"
#include "display/hint_buttons.h"
#include "net/main_loop.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"

namespace {

class MainWindowButtons : public testing::Test {
  protected:
    MainWindowButtons() {
        set_system_audio(0);
        trust_test_ca();
    }
    ~MainWindowButtons() override {
        still.reset();
        close_test_window(mw, 3000);
    }
    // The loop's clock stands still from here: only the server ends a connect.
    std::unique_ptr<test_game_server> serve(const std::string &script) {
        test_game_server::settings s;
        s.script = script;
        still = std::make_unique<still_clock>();
        return serve_configured(s);
    }
    void open_window() { mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728)); }
    // Runs the 20 ms tick and the queued toolkit events until done() holds.
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms, toolkit_events::pending);
    }
    void click(wxWindow *button) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        button->GetEventHandler()->ProcessEvent(up);
        wxTheApp->ProcessPendingEvents();
    }
    static int count(const std::string &text, const std::string &what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    vond_command_button *hint(int n) { return mw->hint_buttons->button(n); }

    std::unique_ptr<still_clock> still;
    vond_mw *mw = nullptr;
    debug_log_capture log;
};

TEST_F(MainWindowButtons, ServerHintsAreClickedAndSentAsText) {
    auto server = serve("expect _rClient\n"
                        "send ;slogin;Ayla\\n;elogin;\n"
                        "send ;sb1;Look around\\nlook;eb1;;sb2;Leave\\n//quit;eb2;\n"
                        "expect //quit\n"
                        "send done\\r\\n\n");
    open_window();
    ASSERT_TRUE(tick_until([&] { return hint(2)->is_enabled(); })) << server->record();
    EXPECT_STREQ("Look around", hint(1)->get_label());
    EXPECT_TRUE(hint(1)->IsShown());
    EXPECT_TRUE(hint(2)->IsShown());
    click(hint(1));
    ASSERT_TRUE(tick_until([&] { return server->record_has("C:look"); })) << server->record();
    click(hint(2));
    ASSERT_TRUE(tick_until([&] { return server->record_has("C://quit"); })) << server->record();
    // Sent, not run: the client keeps going and stays connected.
    EXPECT_EQ(0, mw->exit_countdown);
    EXPECT_TRUE(mw->is_connected());

    // "bclear" empties and hides them.
    mw->process_tagged_data("bclear", "");
    EXPECT_FALSE(hint(1)->IsShown());
    EXPECT_FALSE(hint(1)->is_enabled());
}

TEST_F(MainWindowButtons, DirsTagEnablesAndLightsThePad) {
    // "QB": exits 0x201, north and down.
    auto server = serve("expect _rClient\n"
                        "send ;slogin;Ayla\\n;elogin;;sdirs;on QB;edirs;\n"
                        "expect north\n");
    open_window();
    vond_direction_buttons *pad = mw->direction_buttons;
    ASSERT_TRUE(tick_until([&] { return pad->button(1)->is_enabled(); })) << server->record();
    EXPECT_TRUE(pad->button(1)->is_lit());  // N
    EXPECT_TRUE(pad->button(10)->is_lit()); // Down
    EXPECT_FALSE(pad->button(2)->is_lit()); // NE
    EXPECT_TRUE(pad->button(4)->is_lit());  // Out, always
    click(pad->button(1));
    ASSERT_TRUE(tick_until([&] { return server->record_has("C:north"); })) << server->record();
    // F-keys turn active at login and send their words while playing.
    EXPECT_TRUE(mw->fkey_buttons->button(1)->is_active());
    click(mw->fkey_buttons->button(4));
    ASSERT_TRUE(tick_until([&] { return server->record_has("C:f04"); })) << server->record();
}

TEST_F(MainWindowButtons, ConnectButtonStartsASecondSession) {
    auto server = serve("expect _rClient\n"
                        "close\n");
    open_window();
    ASSERT_TRUE(tick_until([&] { return !mw->is_connected() && hint(1)->is_enabled(); }))
        << server->record();
    EXPECT_STREQ("Connect", hint(1)->get_label());
    EXPECT_STREQ("Quit", hint(12)->get_label());
    EXPECT_TRUE(hint(12)->IsShown());
    EXPECT_FALSE(mw->direction_buttons->button(1)->is_enabled());
    click(hint(1));
    ASSERT_TRUE(tick_until([&] { return count(server->record(), "C:_rClient") == 2; }))
        << server->record();
}

TEST_F(MainWindowButtons, QuitButtonEndsTheProgramOffline) {
    auto server = serve("close\n");
    open_window();
    ASSERT_TRUE(tick_until([&] { return !mw->is_connected() && hint(12)->is_enabled(); }));
    click(hint(12));
    EXPECT_EQ(exit_countdown_ticks, mw->exit_countdown);
    mw->exit_countdown = 0; // the test closes the window itself
}

TEST_F(MainWindowButtons, ThemeSwitchRecoloursTheButtons) {
    auto server = serve("close\n");
    open_window();
    ASSERT_TRUE(tick_until([&] { return hint(1)->is_enabled(); }));
    auto face = [](vond_image_button *b) {
        vond_bitmap out(b->GetClientSize().x, b->GetClientSize().y);
        b->render(out);
        const uint8_t *p = out.pixel_at(out.GetWidth() / 2, 3);
        return vond_rgb{p[0], p[1], p[2]};
    };
    EXPECT_EQ(button_theme_for(theme_blue).colors[slot_lit_face], face(hint(1)));
    switch_button_theme(theme_grey);
    mw->rebuild_button_images();
    EXPECT_EQ(button_theme_for(theme_grey).colors[slot_lit_face], face(hint(1)));
    // apply_theme makes the configured theme current again.
    mw->apply_theme(0);
    EXPECT_EQ(button_theme_for(theme_blue).colors[slot_lit_face], face(hint(1)));
}

TEST_F(MainWindowButtons, LoginRecoloursTheButtonsInTheCharactersTheme) {
    // The new character's record starts from the current one.
    current_config().current_theme = theme_grey;
    auto server = serve("expect _rClient\n"
                        "send ;slogin;Themed\\n;elogin;;sb1;Look\\nlook;eb1;\n");
    open_window();
    ASSERT_TRUE(tick_until([&] { return hint(1)->is_enabled(); })) << server->record();
    vond_bitmap out(97, 26);
    hint(1)->render(out);
    const uint8_t *p = out.pixel_at(48, 3);
    EXPECT_EQ(button_theme_for(theme_grey).colors[slot_lit_face], (vond_rgb{p[0], p[1], p[2]}));
    current_config().current_theme = theme_blue;
    switch_button_theme(theme_blue);
}

} // namespace
