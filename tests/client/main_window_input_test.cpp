// The input line inside the real main window: typed lines and "//" commands,
// the session's switches of history set and password style, and, against the
// real test server with keys typed by xdotool, a typed line on the wire and a
// server-defined "//" line sent as plain text instead of being run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>

#include "tests/support/run_serving.h"
#include "client/client_fonts.h"
#include "client/rconfig.h"
#include "client/main_window.h"
#include "client/main_window_input.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "net/server_socket.h"
#include "runtime/debug_log.h"
#include "runtime/time_util.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/private_x_server.h"
#include "tests/support/stepping_clock.h"
#include "tests/client/offline_host.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"

extern char **environ;

namespace {

class MainWindowInput : public testing::Test {
  protected:
    MainWindowInput() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        current_config().set_defaults();
        trust_test_ca();
    }
    ~MainWindowInput() override {
        if (mw) mw->exit_countdown = 0;
        still.reset();
        close_test_window(mw);
    }

    // The loop's clock stands still from here: only the server ends a connect.
    void open_window(const wxString &title = "Quellmoor") {
        still = std::make_unique<still_clock>();
        mw = new vond_mw(title, wxDefaultPosition, wxSize(600, 400));
        ASSERT_NE(mw->input_window, nullptr);
        line = &mw->input_window->line_edit;
    }
    // The 20 ms tick and the toolkit's events until done() holds.
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms);
    }
    void key(int code, bool control = false) {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.SetControlDown(control);
        line->key_down_handler(down);
        wxKeyEvent up(wxEVT_KEY_UP);
        up.m_keyCode = code;
        line->key_up_handler(up);
    }
    void enter(const wxString &text) {
        line->ChangeValue(text);
        line->SetInsertionPointEnd();
        key(WXK_RETURN);
    }
    // Every line of the main output joined with '|'.
    std::string shown() const { return shown_lines(mw); }

    std::unique_ptr<still_clock> still;
    vond_mw *mw = nullptr;
    vond_line_edit *line = nullptr;
    debug_log_capture log;
};

} // namespace

TEST_F(MainWindowInput, TypedCommandsRunAndServerLinesDoNot) {
    set_offline_host();
    open_window();
    EXPECT_EQ(mw->input_window->GetName(), "main input window");
    EXPECT_EQ(line->GetName(), "main input window input window");
    EXPECT_EQ(mw->session_parts->panels.input_line, &mw->session_parts->window_panels.input_line);

    enter("//debuglevel 3");
    EXPECT_EQ(debug_log_level, 3);
    EXPECT_NE(mw->last_command_time, 0);
    // The same words from the server change nothing (offline they are dropped).
    mw->process_command_line("//debuglevel 1", 1, command_from_server);
    mw->process_command_line("//quit", 1, command_from_server);
    mw->process_command_line("quit", 0, command_from_server);
    EXPECT_EQ(debug_log_level, 3);
    EXPECT_EQ(mw->exit_countdown, 0);
    // A caller that names no origin is treated as the server.
    mw->process_command_line("//quit", 0);
    EXPECT_EQ(mw->exit_countdown, 0);

    enter("//quit");
    EXPECT_EQ(mw->exit_countdown, 10);
    mw->exit_countdown = 0;
    // Typed lines went into the offline history set.
    const vond_command_history &history = line->get_history();
    ASSERT_NE(history.slot(2), nullptr);
    EXPECT_EQ(*history.slot(2), "//quit");
    EXPECT_EQ(*history.slot(3), "//debuglevel 3");
}

TEST_F(MainWindowInput, TypedLinesAreEchoedAndTheHistoryListed) {
    set_offline_host();
    open_window();
    mw->main_output->clear();
    enter("look");
    EXPECT_NE(shown().find("|>look<|---"), std::string::npos) << shown();
    mw->input_echo_off();
    enter("hunter2");
    EXPECT_EQ(shown().find("hunter2"), std::string::npos);
    mw->input_echo_on();
    enter("//hi");
    EXPECT_NE(shown().find("|Recent Command History:| 3 - connect| 2 - look| 1 - //hi|"),
              std::string::npos)
        << shown();

    // Control+Up locks the output; Enter lets it follow again.
    for (int i = 0; i < 200; i++)
        mw->print("filler line\n");
    mw->refresh_main_output();
    key(WXK_UP, true);
    EXPECT_EQ(mw->is_main_output_following(), 0);
    enter("");
    EXPECT_EQ(mw->is_main_output_following(), 1);
}

TEST_F(MainWindowInput, SessionSwitchesHistorySetAndPasswordStyle) {
    set_offline_host();
    open_window();
    input_line_panel *panel = mw->session_parts->panels.input_line;
    panel->set_history_set(2);
    EXPECT_EQ(line->get_history().current_set(), 2);
    panel->set_password_style();
    EXPECT_EQ(mw->is_input_normal_style(), 0);
    enter("secret");
    EXPECT_EQ(line->get_history().slot(2), nullptr);
    panel->set_normal_style();
    EXPECT_EQ(mw->is_input_normal_style(), 1);
}

// The keyboard focus belongs to a whole X server: the typing test runs on an
// X server of its own (see private_x_server), where no test running beside it
// takes the focus while the keys are typed.
TEST(private_x_server, main_window_typing_tests) {
    EXPECT_TRUE(run_on_private_x("main_window_input_x11_private.*"));
}

class main_window_input_x11_private : public MainWindowInput {};

TEST_F(main_window_input_x11_private, TypedLineReachesTheServerAndServerCommandsAreSentAsText) {
    if (!getenv("QM_PRIVATE_X"))
        GTEST_SKIP() << "runs inside private_x_server.main_window_typing_tests";
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n"
               "expect //quit\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    server.configure_client();
    const std::string title = "Quellmoor input " + std::to_string(getpid());
    open_window(title);
    mw->Show();
    ASSERT_TRUE(tick_until([&] { return mw->session_state == session_playing; }))
        << server.record();
    EXPECT_EQ(line->get_history().current_set(), 2);

    // The window's X id, for the keyboard focus.
    std::string id;
    ASSERT_TRUE(tick_until([&] {
        id = run_serving({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(getpid()),
                          "--name", "^Quellmoor"});
        return !id.empty();
    }));
    id = id.substr(0, id.find('\n'));

    const std::string typed = "say hello " + std::to_string(getpid() % 10000);
    mw->focus_input_window();
    run_serving({"xdotool", "windowfocus", "--sync", id});
    run_serving({"xdotool", "type", "--delay", "15", typed});
    // Every key is in the line before Return sends it.
    ASSERT_TRUE(tick_until([&] { return line->GetValue().ToStdString() == typed; }))
        << line->GetValue().ToStdString();
    run_serving({"xdotool", "key", "Return"});
    ASSERT_TRUE(tick_until([&] { return server.record_has("C:" + typed); })) << server.record();
    EXPECT_EQ(*line->get_history().slot(2), typed);

    // A command the server defined goes out as text; nothing runs here.
    mw->process_command_line("//quit", 1, command_from_server);
    ASSERT_TRUE(tick_until([&] { return server.record_has("C://quit"); })) << server.record();
    EXPECT_EQ(mw->exit_countdown, 0);
}

// The server asked for a password and then closed: the offline display gives
// the input line its normal style back, so the next lines are echoed and kept.
TEST_F(MainWindowInput, DroppedConnectionEndsPasswordStyle) {
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send Password: \\xff\\xfe\\x01\n"
               "expect secret\n"
               "close\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    server.configure_client();
    open_window();
    ASSERT_TRUE(tick_until([&] { return mw->is_input_normal_style() == 0; })) << server.record();
    enter("secret");
    ASSERT_TRUE(tick_until([&] { return shown().find("To log in again") != std::string::npos; }))
        << server.record();
    EXPECT_TRUE(server.record_has("C:secret"));
    EXPECT_EQ(mw->is_input_normal_style(), 1);
    set_offline_host();
    enter("look around");
    EXPECT_NE(shown().find(">look around<"), std::string::npos) << shown();
    ASSERT_NE(line->get_history().slot(2), nullptr);
    EXPECT_EQ(*line->get_history().slot(2), "look around");
}
