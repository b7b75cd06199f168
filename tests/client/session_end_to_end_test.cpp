// The real main window against the real test server on loopback, under the
// test's X display: the window connects at start, identifies itself, sends
// typed lines and the keep-alive, shows what the server sends, and copes with
// odd packets, text mode and a server it must not trust. Time passes through
// the window's own 20 ms tick (and a moved clock for the text-mode keep-alive).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>

#include "client/client_version.h"
#include "client/game_settings.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/ssl_socket.h"
#include "client/rconfig.h"
#include "net/main_loop.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/offline_host.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"
#include "tests/client/recording_panels.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"

namespace {

class SessionEndToEnd : public testing::Test {
  protected:
    SessionEndToEnd() {
        set_system_audio(0);
        trust_test_ca();
    }
    ~SessionEndToEnd() override {
        still.reset();
        if (mw) {
            mw->Destroy();
            wxTheApp->ProcessIdle();
        }
        pump_until([] { return vond_server_socket::world_count() == 0; });
        set_system_audio(1);
        for (const char *name : {"QUELLMOOR_HOST", "QUELLMOOR_PORT", "QUELLMOOR_PASSWORD"})
            unsetenv(name);
    }

    // The window, with recording panels in place of those that do not
    // exist yet (the construction's own connect has already started). The
    // loop's clock stands still from here: only the server ends a connect.
    void open_window() {
        still = std::make_unique<still_clock>();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        session_panels &panels = mw->session_parts->panels;
        panels.main_output = &set.main_output;
        panels.status_bar = &set.status_bar;
        panels.hint_buttons = &set.hint_buttons;
        panels.input_line = &set.input_line;
    }
    // Runs the 20 ms tick until done() holds (at most ms of wall time).
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms, toolkit_events::none);
    }
    std::unique_ptr<test_game_server> serve(const std::string &script,
                                            const std::string &mode = "packet",
                                            const test_pem_pair *certificate = nullptr) {
        test_game_server::settings s;
        s.script = script;
        s.mode = mode;
        s.certificate = certificate;
        return serve_configured(s);
    }

    std::unique_ptr<still_clock> still;
    vond_mw *mw = nullptr;
    recording_panel_set set;
    debug_log_capture log;
};

TEST_F(SessionEndToEnd, PacketModeSessionOnTheWire) {
    auto server = serve("expect _rClient\n"
                        "send ;slogin;Ayla\\n;elogin;You are standing in the square.\\r\\n\n"
                        "expect look\n"
                        "send The square is busy.\\r\\n\n"
                        "packet 0x1102 nobody reads this\n"
                        "send still here\\r\\n\n"
                        "expect bye\n"
                        "packet 0x1101 name\\npublic\n");
    open_window();
    const std::string identification =
        std::string("C:_rClient ") + client_uuid() + " " QUELLMOOR_CLIENT_VERSION;
    ASSERT_TRUE(tick_until([&] { return server->record_has(identification); })) << server->record();
    ASSERT_TRUE(tick_until([&] { return mw->session_state == session_playing; }));
    still.reset(); // the ping's round trip below is timed on the real clock
    EXPECT_EQ(mw->GetTitle(), "Quellmoor - Player Ayla");

    // A typed line arrives whole, ended by its line feed.
    mw->send_command("look");
    ASSERT_TRUE(
        tick_until([&] { return set.main_output.shown.find("still here") != std::string::npos; }));
    EXPECT_TRUE(server->record_has("C:look"));
    EXPECT_NE(set.main_output.shown.find("The square is busy.\r\n"), std::string::npos);
    // The 0x1102 packet was dropped with a log line; the link stays up.
    EXPECT_TRUE(log.contains("got unknown packet type 4354, discarding."));
    EXPECT_TRUE(mw->is_connected());

    // The keep-alive: every 15 s while playing; the answer's round trip goes
    // to the status bar.
    EXPECT_TRUE(mw->ping_timer->IsRunning());
    EXPECT_EQ(mw->ping_timer->GetInterval(), 15000);
    wxTimerEvent ping(*mw->ping_timer);
    int64_t sent_us = vond_gettimeofday_useconds();
    mw->send_ping(ping);
    ASSERT_TRUE(tick_until([&] { return set.calls.count_prefix("status.ping:") == 1; }));
    int64_t answered_us = vond_gettimeofday_useconds();
    EXPECT_TRUE(server->record_has("C:rcping"));
    // The round trip lies within the time the test waited for it.
    int ms = atoi(set.calls.list.back().c_str() + 12);
    EXPECT_GE(ms, 0);
    EXPECT_LE(ms, (answered_us - sent_us) / 1000 + 1);

    // A web-login token packet with two of its three lines closes the link.
    mw->send_command("bye");
    ASSERT_TRUE(tick_until([&] { return mw->session_state == session_not_logged_in; }));
    EXPECT_FALSE(mw->connection->has_connection());
    EXPECT_EQ(mw->GetTitle(), "Quellmoor");
    EXPECT_TRUE(log.contains("no private_key field found."));
    EXPECT_NE(set.main_output.shown.find("Connection to server closed.\n"), std::string::npos);
    EXPECT_TRUE(set.calls.has("hint.set:1|Connect|connect"));
}

TEST_F(SessionEndToEnd, TextModeSendsTheTelnetKeepAliveEvery31Seconds) {
    set_offline_host();
    open_window(); // its packet-mode connect fails at once
    auto server = serve("send Welcome, stranger.\\r\\n\\xff\\xfe\\x01Password: \n", "text");
    ASSERT_GT(mw->connect_text_mode(0), 0);
    ASSERT_TRUE(tick_until([&] { return set.calls.has("input.password"); }));
    EXPECT_NE(set.main_output.shown.find("Welcome, stranger.\r\n"), std::string::npos);
    EXPECT_TRUE(mw->is_connected());

    mw->send_command("Ayla");
    ASSERT_TRUE(tick_until([&] { return server->record_has("C:Ayla"); }));
    EXPECT_EQ(server->record().find("_rClient"), std::string::npos);

    // Move the loop's clock one second per tick: one IAC DO 63 per 31 s.
    ssl_socket::tick_count = 0;
    wxTimerEvent event(*mw->main_timer);
    still.reset();
    auto keepalives = [&] {
        std::string record = server->record();
        int n = 0;
        for (size_t at = 0; (at = record.find("C:\\xff\\xfd?\n", at)) != std::string::npos; at++)
            n++;
        return n;
    };
    {
        stepping_clock clock;
        for (int second = 0; second < 70; second++) {
            clock.advance_us(1000000);
            mw->OnTimer(event);
        }
    }
    // No third one: a line sent after the ticks arrives behind all of them.
    mw->send_command("counted");
    EXPECT_TRUE(tick_until([&] { return server->record_has("C:counted"); }));
    EXPECT_EQ(keepalives(), 2);
}

TEST_F(SessionEndToEnd, ServerWithAWrongCertificateIsRefused) {
    auto server = serve("send never seen\n", "packet", &test_pki::instance().untrusted);
    open_window();
    ASSERT_TRUE(tick_until(
        [&] { return set.main_output.shown.find("To log in again") != std::string::npos; }));
    const std::string &shown = set.main_output.shown;
    EXPECT_NE(shown.find("Unable to connect to remote server.\n"
                         "The server's certificate was refused: "),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("never seen"), std::string::npos);
    EXPECT_FALSE(server->record_has("#authenticated"));
    EXPECT_EQ(mw->session_state, session_not_logged_in);
}

// A server that drops the connection: before TLS the network is blamed;
// once TLS is up but before the login is confirmed the server seems broken,
// and nothing is said about the password, which was never refused. What the
// player reads is the real main output.
TEST_F(SessionEndToEnd, AServerDroppingTheConnectionIsExplained) {
    const std::string network = "|Unable to connect to remote server.|"
                                "Please check your network connection.|";
    const std::string broken = "|Sorry, remote server appears to be broken.|"
                               "Please try again later.|";
    const std::string closed = "|Connection to server closed.|";
    // Until the server has answered the login with its proof, a close is a
    // broken server; once that proof is checked it is an ordinary close.
    struct {
        const char *step;
        const std::string &shown;
        const std::string &not_shown;
        bool authenticated;
    } cases[] = {{"tcp", network, broken, false},   {"tls", broken, network, false},
                 {"nonce", broken, network, false}, {"answer", closed, broken, false},
                 {"proof", closed, broken, false},  {"auth", closed, broken, true},
                 {"identify", closed, broken, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        test_game_server::settings s;
        s.close_at = c.step;
        auto server = serve_configured(s);
        // The loop's clock stands still until the offline text is shown: only
        // the server's close ends the attempt, never a connect, TLS or login
        // deadline that a busy machine reached first.
        still = std::make_unique<still_clock>();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        ASSERT_TRUE(tick_until([&] {
            return shown_lines(mw).find("To log in again") != std::string::npos;
        })) << shown_lines(mw);
        still.reset();
        const std::string shown = shown_lines(mw);
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_EQ(shown.find(c.not_shown), std::string::npos) << shown;
        EXPECT_EQ(shown.find("password"), std::string::npos) << shown;
        EXPECT_EQ(mw->session_state, session_not_logged_in);
        EXPECT_EQ(server->record_has("#authenticated"), c.authenticated);
        mw->Destroy();
        wxTheApp->ProcessIdle();
        mw = nullptr;
        ASSERT_TRUE(pump_until([] { return vond_server_socket::world_count() == 0; }));
    }
}

TEST_F(SessionEndToEnd, ClosingTheWindowTakesTextAwayFromPopupsFirst) {
    set_offline_host();
    open_window();
    session_panels &panels = mw->session_parts->panels;
    panels.popups = &set.popups;
    panels.channel = &set.channel;
    set.popups.add("who");
    mw->process_tagged_data("divert", "who");
    mw->process_tagged_data("chdiv", "gossip");
    EXPECT_NE(mw->session_parts->tags.output_target(), panels.main_output);
    set.calls.clear();
    EXPECT_TRUE(mw->Close(true));
    EXPECT_EQ(set.calls.list, (std::vector<std::string>{"channel.undivert", "popup.destroy_all"}));
    EXPECT_EQ(mw->session_parts->tags.output_target(), panels.main_output);
    EXPECT_EQ(mw->channel_divert, 0);
    wxTheApp->ProcessIdle();
    mw = nullptr;
}

} // namespace
