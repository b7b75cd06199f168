// The five confirmation dialogs in the real main window against the real test
// server: which dialog a close or menu request raises in each session state,
// what each button sends (and echoes), that offline buttons send nothing,
// and that a dropped connection takes the dialogs away.
#include "client/confirmation_dialogs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <wx/app.h>
#include <wx/button.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/offline_host.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/client/x11_test_window.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/stepping_clock.h"

namespace {

class ConfirmationDialogs : public testing::Test {
  protected:
    ConfirmationDialogs() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        current_config().set_defaults();
        trust_test_ca();
    }
    ~ConfirmationDialogs() override {
        if (mw) mw->exit_countdown = 0;
        still.reset();
        close_test_window(mw, 3000);
    }

    // The window logged in through a server that plays script after the
    // identification line. The loop's clock stands still from here: only
    // the server ends a connect.
    void play(const std::string &script, int state = session_playing) {
        test_game_server::settings s;
        s.script = "expect _rClient\n" + script;
        server.reset(new test_game_server(s));
        ASSERT_TRUE(server->started());
        server->configure_client();
        still = std::make_unique<still_clock>();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(600, 400));
        mw->Show();
        ASSERT_TRUE(tick_until([&] { return mw->session_state == state; })) << server->record();
    }
    // The toolkit's events, without the tick, until done() holds (30 s limit
    // only against a hang).
    bool serve_until(const std::function<bool()> &done) {
        return poll_until(done, std::chrono::milliseconds(2), hang_limit,
                          [] { wxTheApp->Yield(true); });
    }
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms);
    }
    // The lines the client sent, one a line, without its own identification,
    // settings report and keep-alive.
    std::string sent() const { return typed_lines(server->record()); }
    bool sent_ends_with(const std::string &lines) {
        return tick_until([&] {
            std::string s = sent();
            return s.size() >= lines.size() &&
                   s.compare(s.size() - lines.size(), lines.size(), lines) == 0;
        });
    }
    std::string shown() const { return shown_lines(mw); }
    // Clicks the dialog's button the way the toolkit reports a click.
    void click(wxDialog *dialog, int id) {
        wxButton *button = wxDynamicCast(dialog->FindWindow(id), wxButton);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    std::unique_ptr<still_clock> still;
    vond_mw *mw = nullptr;
    std::unique_ptr<test_game_server> server;
};

TEST_F(ConfirmationDialogs, CloseWhilePlayingAsksAndButtonsSendTheirLines) {
    play("send ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n");
    ASSERT_NE(mw->pgm_exit_dialog, nullptr);
    EXPECT_FALSE(mw->pgm_exit_dialog->IsShown());
    EXPECT_EQ(mw->pgm_exit_dialog->GetTitle(), "Logoff Warning");

    // The close is vetoed, "quit -check" goes out unechoed, the dialog comes up.
    EXPECT_FALSE(mw->Close(false));
    ASSERT_TRUE(sent_ends_with("quit -check\n")) << sent();
    EXPECT_TRUE(mw->pgm_exit_dialog->IsShown());
    EXPECT_EQ(mw->exit_countdown, 0);

    // Cancel only hides it; the next close asks again.
    click(mw->pgm_exit_dialog, wxID_CANCEL);
    EXPECT_FALSE(mw->pgm_exit_dialog->IsShown());
    EXPECT_FALSE(mw->Close(false));
    ASSERT_TRUE(tick_until([&] { return sent() == "quit -check\nquit -check\n"; })) << sent();

    click(mw->pgm_exit_dialog, wxID_OK);
    EXPECT_FALSE(mw->pgm_exit_dialog->IsShown());
    ASSERT_TRUE(sent_ends_with("quit -check\n\nrecall\nquit -f\nrecall\nquit -f\n")) << sent();

    // The disconnect dialog's Logoff echoes only its last "quit".
    mw->verify_disconnect();
    EXPECT_TRUE(mw->disconnect_dialog->IsShown());
    EXPECT_FALSE(mw->newbie_disconnect_dialog->IsShown());
    click(mw->disconnect_dialog, wxID_OK);
    EXPECT_FALSE(mw->disconnect_dialog->IsShown());
    ASSERT_TRUE(sent_ends_with("quit -f\n\nrecall\nquit\nrecall\nquit\n")) << sent();
    const std::string text = shown();
    EXPECT_EQ(text.find(">quit -check<"), std::string::npos) << text;
    EXPECT_EQ(text.find(">recall<"), std::string::npos) << text;
    EXPECT_NE(text.find(">quit<"), std::string::npos) << text;
    EXPECT_EQ(mw->session_state, session_playing);
    EXPECT_TRUE(mw->is_connected());

    // "Save and Quit" asks with its own dialog and logs off the same way.
    mw->menu_file_save_and_quit();
    EXPECT_TRUE(mw->save_quit_dialog->IsShown());
    click(mw->save_quit_dialog, wxID_OK);
    ASSERT_TRUE(sent_ends_with("quit\n\nrecall\nquit -f\nrecall\nquit -f\n")) << sent();

    // Exit Program starts the countdown while still connected.
    mw->verify_program_exit();
    click(mw->pgm_exit_dialog, wxID_NO);
    EXPECT_EQ(mw->exit_countdown, exit_countdown_ticks);
    EXPECT_FALSE(mw->pgm_exit_dialog->IsShown());
}

TEST_F(ConfirmationDialogs, DisconnectRunsAsTheClientsOwnCommand) {
    play("send ;slogin;Ayla\\n;elogin;\n");
    mw->verify_disconnect();
    click(mw->disconnect_dialog, wxID_NO);
    EXPECT_FALSE(mw->is_connected());
    EXPECT_EQ(mw->session_state, session_not_logged_in);
    EXPECT_TRUE(tick_until([&] { return shown().find("To log in again") != std::string::npos; }))
        << shown();
    EXPECT_EQ(sent().find("//disconnect"), std::string::npos) << sent();
}

TEST_F(ConfirmationDialogs, NewCharacterGetsItsOwnDialogs) {
    play("send ;sevent;newcreate;eevent;\n", session_new_character);
    EXPECT_FALSE(mw->Close(false));
    EXPECT_TRUE(mw->newbie_quit_dialog->IsShown());
    EXPECT_FALSE(mw->pgm_exit_dialog->IsShown());
    mw->verify_disconnect();
    EXPECT_TRUE(mw->newbie_disconnect_dialog->IsShown());
    click(mw->newbie_disconnect_dialog, wxID_OK);
    EXPECT_FALSE(mw->is_connected());
    EXPECT_EQ(sent(), "");
    // Offline the dialog's Quit still ends the program.
    click(mw->newbie_quit_dialog, wxID_OK);
    EXPECT_EQ(mw->exit_countdown, exit_countdown_ticks);
}

// A dialog left up when the connection drops goes with it, and a logoff
// button pressed offline sends nothing: "quit" would be the exit word.
TEST_F(ConfirmationDialogs, DroppedConnectionHidesDialogsAndOfflineButtonsSendNothing) {
    play("send ;slogin;Ayla\\n;elogin;\nexpect quit -check\nclose\n");
    EXPECT_FALSE(mw->Close(false));
    EXPECT_TRUE(mw->pgm_exit_dialog->IsShown());
    mw->verify_disconnect();
    EXPECT_TRUE(mw->disconnect_dialog->IsShown());
    // Both on the screen before the drop (no tick meanwhile, so nothing is
    // sent yet): the check after it can fail.
    for (const char *title : {"Logoff Warning", "Disconnect Warning"})
        ASSERT_TRUE(serve_until([&] { return x11_wait_for_window(getpid(), title, 0).id != 0; }))
            << title;
    ASSERT_TRUE(tick_until([&] { return !mw->is_connected(); }));
    // Asked on the X server: on a busy machine the toolkit may learn of a
    // dialog's first mapping only after the drop hid it, and then reports it
    // shown again although it stays off the screen.
    for (const char *title : {"Logoff Warning", "Disconnect Warning"})
        EXPECT_TRUE(tick_until([&] { return x11_wait_for_window(getpid(), title, 0).id == 0; }))
            << title;

    set_offline_host();
    debug_log_capture log;
    for (wxDialog *dialog : {(wxDialog *)mw->pgm_exit_dialog, (wxDialog *)mw->save_quit_dialog,
                             (wxDialog *)mw->disconnect_dialog})
        click(dialog, wxID_OK);
    EXPECT_EQ(mw->exit_countdown, 0);
    EXPECT_TRUE(log.contains("vond_pgm_exit_dialog::logoff_handler()\n"));
    EXPECT_TRUE(log.contains("vond_disconnect_dialog::logoff_handler()\n"));
    // Offline, a close starts the countdown without a dialog.
    EXPECT_FALSE(mw->Close(false));
    EXPECT_FALSE(mw->pgm_exit_dialog->IsShown());
    EXPECT_EQ(mw->exit_countdown, exit_countdown_ticks);
}

} // namespace
