// The game session against the real test server on loopback: connect in
// packet and text mode, authenticate, identify, exchange lines and tags, and
// end in the offline display however the connection ends.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "client/client_version.h"
#include "client/game_settings.h"
#include "client/rconfig.h"
#include "client/packet_socket_linkage.h"
#include "client/session_controller.h"
#include "client/socket_helper.h"
#include "client/ssl_socket.h"
#include "client/tag_dispatcher.h"
#include "display/ansi_display.h"
#include "net/main_loop.h"
#include "net/remote_server_entry.h"
#include "net/server_socket.h"
#include "net/web_login_token.h"
#include "runtime/fixed_string.h"
#include "runtime/time_util.h"
#include "tests/client/offline_host.h"
#include "tests/client/recording_panels.h"
#include "tests/client/test_game_server.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/stepping_clock.h"
#include "tests/support/test_display_host.h"

namespace {

const char *const offline_text = "\n\nConnection to server closed.\n\n\nTo log in again, type "
                                 "'connect' or use the File / Connect menu option.\n\n";

// Packet links alive (each is a remote server entry named "quellmoor").
int live_links() {
    int n = 0;
    for (vond_remote_server_entry *e = vond_remote_server_entry::first_entry(); e; e = e->next)
        n += strcmp(e->name, "quellmoor") == 0;
    return n;
}

class GameSession : public testing::Test {
  protected:
    GameSession()
        : fields{session_state, login_time, ping_sent_time, settings_dirty, channel_divert},
          dispatcher(set.panels, fields), controller(set.panels, dispatcher, session_state) {
        trust_test_ca();
        manager.reset(new socket_helper(&controller, &dispatcher));
        controller.manager = manager.get();
    }
    ~GameSession() override {
        still.reset();
        controller.manager = nullptr;
        manager.reset();
        pump_until([] { return vond_server_socket::world_count() == 0; });
        for (const char *name :
             {"QUELLMOOR_HOST", "QUELLMOOR_PORT", "QUELLMOOR_PASSWORD", "QUELLMOOR_WEB_HOST"})
            unsetenv(name);
    }

    std::unique_ptr<test_game_server> serve(const std::string &script,
                                            const std::string &mode = "packet",
                                            const std::string &close_at = "",
                                            const test_pem_pair *certificate = nullptr) {
        test_game_server::settings s;
        s.script = script;
        s.mode = mode;
        s.close_at = close_at;
        s.certificate = certificate;
        return serve_configured(s);
    }
    bool connected() {
        return pump_until([&] { return manager->is_connected() != 0; });
    }
    bool offline() {
        return pump_until(
            [&] { return !manager->has_connection() && set.calls.has("window.title:Quellmoor"); });
    }
    std::string identification() {
        return std::string("C:_rClient ") + client_uuid() + " " QUELLMOOR_CLIENT_VERSION;
    }

    // The loop's clock stands still unless a test moves it: only the server
    // ends a connect, never a deadline that a busy machine reached first.
    std::unique_ptr<still_clock> still = std::make_unique<still_clock>();
    int32_t session_state = 0;
    time_t login_time = 0;
    int64_t ping_sent_time = 0;
    int32_t settings_dirty = 0;
    int32_t channel_divert = 0;
    recording_panel_set set;
    session_fields fields;
    tag_dispatcher dispatcher;
    session_controller controller;
    std::unique_ptr<socket_helper> manager;
    debug_log_capture log;
};

TEST_F(GameSession, PacketModeAuthenticatesIdentifiesAndExchangesText) {
    auto server = serve("expect _rClient\n"
                        "send Welcome to \\e[1;;33mQuellmoor\\e[0m\\r\\n"
                        ";slogin;Bob\\n;elogin;;shp;1 2 3 4 5 6;ehp;\n");
    EXPECT_GT(controller.connect(0), 0);
    EXPECT_EQ(set.main_output.shown, "\n\nConnecting to server...\n");
    ASSERT_TRUE(connected());
    EXPECT_TRUE(manager->is_packet_mode());
    ASSERT_TRUE(pump_until([&] { return session_state == 2; }));
    still.reset(); // the ping's round trip below is timed on the real clock
    EXPECT_TRUE(server->record_has(identification()));
    EXPECT_NE(set.main_output.shown.find("Welcome to \x1b[1;33mQuellmoor\x1b[0m\r\n"),
              std::string::npos);
    EXPECT_TRUE(set.calls.has("window.title:Quellmoor - Player Bob"));
    EXPECT_EQ(set.stats_bar.values.move_max, 6);
    EXPECT_TRUE(set.calls.has("input.history:1"));

    // Typed lines go out with their line feed, one packet each; an empty line
    // is a line feed alone; long lines are cut to 5998 characters.
    manager->send_command("look");
    manager->send_command("");
    manager->send_command(std::string(5998, 'a').c_str());
    manager->send_command(std::string(7000, 'b').c_str());
    ASSERT_TRUE(pump_until([&] { return server->record_has("C:" + std::string(5998, 'b')); }));
    EXPECT_TRUE(server->record_has("C:look"));
    EXPECT_TRUE(server->record_has("C:"));
    EXPECT_TRUE(server->record_has("C:" + std::string(5998, 'a')));
    EXPECT_EQ(server->record().find(std::string(5999, 'b')), std::string::npos);

    // The keep-alive and its answer: the round trip goes to the status bar.
    ping_sent_time = vond_gettimeofday_useconds();
    manager->send_command("rcping");
    ASSERT_TRUE(pump_until([&] { return set.calls.count_prefix("status.ping:") == 1; }));
    EXPECT_TRUE(server->record_has("C:rcping"));
}

TEST_F(GameSession, UnknownPacketsAreDroppedAndTheWebLoginTokenIsChecked) {
    auto server = serve("packet 0x1102 whatever\n"
                        "packet 0x1101 name\\npublic\\nprivate\\n\n"
                        "send after\n"
                        "expect next\n"
                        "packet 0x1101 name\\npublic\n");
    controller.connect(0);
    ASSERT_TRUE(pump_until([&] { return set.calls.has("main.text:after"); }));
    EXPECT_TRUE(log.contains("got unknown packet type 4354, discarding."));
    EXPECT_TRUE(manager->is_connected());
    EXPECT_STREQ(vond_web_login_token_get_name(), "name");

    // Two lines only: the link is closed as malformed and the token forgotten.
    manager->send_command("next");
    ASSERT_TRUE(offline());
    EXPECT_TRUE(log.contains("handle_incoming_web_login_token(), no private_key field found."));
    EXPECT_TRUE(set.main_output.shown.find("Connection to server closed.") != std::string::npos);
    EXPECT_STREQ(vond_web_login_token_get_name(), "");
    EXPECT_EQ(session_state, 0);
}

TEST_F(GameSession, LargestGameTextPacketArrivesInOneBatch) {
    // A frame holds 65000 bytes, the packet type included.
    std::string big(64998, 'x');
    auto server = serve("send " + big + "\n");
    controller.connect(0);
    ASSERT_TRUE(pump_until([&] { return set.main_output.shown.size() >= 64998 + 26; }));
    // One batch: the texts between the first channel.start and channel.end.
    size_t text_bytes = 0;
    bool in_batch = false, done = false;
    for (const std::string &call : set.calls.list) {
        if (done) break;
        if (call == "channel.start") in_batch = true;
        if (call == "channel.end" && text_bytes) done = true;
        if (call == "channel.end") in_batch = false;
        if (in_batch && call.rfind("main.text:", 0) == 0) text_bytes += call.size() - 10;
    }
    EXPECT_EQ(text_bytes, 64998u);
}

TEST_F(GameSession, WrongCertificateIsRefusedWithAClearMessage) {
    auto server = serve("", "packet", "", &test_pki::instance().untrusted);
    controller.connect(0);
    ASSERT_TRUE(offline());
    const std::string &shown = set.main_output.shown;
    EXPECT_NE(shown.find("Unable to connect to remote server.\nThe server's certificate was "
                         "refused: "),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Please check your network connection.\n"), std::string::npos);
    EXPECT_FALSE(server->record_has("#authenticated"));
}

TEST_F(GameSession, NameThatDoesNotResolveShowsTheOfflineDisplay) {
    set_offline_host();
    EXPECT_EQ(controller.connect(0), 0);
    EXPECT_NE(set.main_output.shown.find("Unable to look up address for game server."),
              std::string::npos);
    EXPECT_TRUE(set.calls.has("hint.set:1|Connect|connect"));
    EXPECT_TRUE(set.calls.has("hint.set:12|Quit|quit"));
    EXPECT_FALSE(manager->has_connection());
}

// Without a host or a password the main output says which setting is
// missing and where it goes; a refused login says the password may be wrong.
TEST_F(GameSession, MissingSettingsAndARefusedLoginAreExplained) {
    unsetenv("QUELLMOOR_HOST");
    unsetenv("QUELLMOOR_PASSWORD");
    EXPECT_EQ(controller.connect(0), 0);
    const std::string &shown = set.main_output.shown;
    EXPECT_NE(shown.find("No game server host is set: put it in <game_server_host> in "),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("connection.xml (see the README), or set QUELLMOOR_HOST.\n"),
              std::string::npos);
    EXPECT_NE(shown.find("No packet link password is set: put it in <packet_link_password> in "),
              std::string::npos);
    EXPECT_NE(shown.find("or set QUELLMOOR_PASSWORD.\n"), std::string::npos);

    auto server = serve("");
    setenv("QUELLMOOR_PASSWORD", "not-the-password", 1);
    set.main_output.shown.clear();
    controller.connect(0);
    ASSERT_TRUE(offline());
    EXPECT_NE(shown.find("Sorry, remote server appears to be broken.\nPlease try again later.\n"
                         "The server refused the login (the packet link password setting may be "
                         "wrong).\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("No "), std::string::npos);
    EXPECT_FALSE(server->record_has("#authenticated"));
}

// A server that takes the login and never answers is left after 15 seconds
// of the loop's clock, which the test moves: the player reads that the server
// seems broken, and nothing about the password, which was never tried.
TEST_F(GameSession, ASilentServerTimesOutWithoutBlamingThePassword) {
    test_game_server::settings s;
    s.silent_at = "nonce";
    auto server = serve_configured(s);
    still.reset();
    stepping_clock clock;
    vond_server_main_loop_pass(); // the loop's second moves to the clock's
    set.main_output.shown.clear();
    EXPECT_GT(controller.connect(0), 0);
    ASSERT_TRUE(pump_until([&] { return server->record_has("#silent at nonce"); }));
    for (int second = 1; second <= 14; second++) {
        clock.advance_us(1000000);
        vond_server_main_loop_pass();
    }
    EXPECT_TRUE(manager->has_connection());
    EXPECT_EQ(set.main_output.shown, "\n\nConnecting to server...\n");

    clock.advance_us(1000000);
    ASSERT_TRUE(offline());
    EXPECT_EQ(set.main_output.shown, "\n\nConnecting to server...\n"
                                     "Sorry, remote server appears to be broken.\n"
                                     "Please try again later.\n" +
                                         std::string(offline_text));
    EXPECT_TRUE(log.contains("failed authorization: authentication timeout"));
    EXPECT_FALSE(server->record_has("#authenticated"));
}

// The server drops the client at every step of the handshake; each time the
// link is torn down, destroyed only in the pass after the one whose callbacks
// closed it, and a new connect works again.
TEST_F(GameSession, ServerClosingAtEachHandshakeStep) {
    // Each attempt ends offline whichever ends it, the close or a deadline,
    // so no deadline decides this test: it keeps the loop's own clock.
    still.reset();
    for (const char *step : {"tcp", "tls", "nonce", "answer", "proof", "auth", "identify"}) {
        SCOPED_TRACE(step);
        set.calls.clear();
        auto server = serve("", "packet", step);
        controller.connect(0);
        ASSERT_TRUE(offline());
        EXPECT_EQ(session_state, 0);
        EXPECT_EQ(live_links(), 1);
        vond_server_main_loop_pass();
        EXPECT_EQ(live_links(), 0);
        pump_until([] { return vond_server_socket::world_count() == 0; });
    }
    auto server = serve("send ready\n");
    controller.connect(0);
    EXPECT_TRUE(pump_until([&] { return set.calls.has("main.text:ready"); }));
}

TEST_F(GameSession, DisconnectWhileConnectingTearsTheLinkDown) {
    // A peer that takes the TCP connection but never answers the handshake.
    int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length);
    setenv("QUELLMOOR_HOST", "localhost", 1);
    setenv("QUELLMOOR_PASSWORD", "sesame7", 1);
    int port = ntohs(address.sin_port);

    for (int text_mode = 0; text_mode < 2; text_mode++) {
        set.calls.clear();
        EXPECT_GT(text_mode ? controller.connect_text_mode(port) : controller.connect(port), 0);
        pump_for(100);
        ASSERT_TRUE(manager->has_connection());
        EXPECT_FALSE(manager->is_connected());
        // A second connect while the first is under way is refused and
        // leaves the first alone.
        EXPECT_EQ(controller.connect_text_mode(port), 0);
        EXPECT_EQ(controller.connect(port), 0);
        EXPECT_TRUE(manager->has_connection());
        EXPECT_FALSE(set.calls.has("window.title:Quellmoor"));

        controller.disconnect("Disconnecting.");
        EXPECT_FALSE(manager->has_connection());
        EXPECT_TRUE(set.calls.has("window.title:Quellmoor"));
        pump_until([] { return vond_server_socket::world_count() == 0; });
        EXPECT_EQ(vond_server_socket::world_count(), 0);
    }
    close(silent);
}

TEST_F(GameSession, TextModeSendsLinesAndTheTelnetKeepAlive) {
    auto server =
        serve("send plain ;sgroup;text\\r\\n\\xff\\xfe\\x01\nexpect look\nclose\n", "text");
    EXPECT_GT(controller.connect_text_mode(0), 0);
    ASSERT_TRUE(connected());
    EXPECT_FALSE(manager->is_packet_mode());
    ASSERT_TRUE(pump_until([&] { return set.calls.has("input.password"); }));
    EXPECT_TRUE(set.calls.has("main.text:plain ;sgroup;text\r\n"));
    EXPECT_TRUE(set.calls.has("input.history:1"));

    // 31 ticks of the text socket: one IAC DO 63, and no identification.
    ssl_socket::tick_count = 0;
    for (int i = 0; i < 31; i++)
        manager->socket->tick();
    manager->send_command("look");
    ASSERT_TRUE(offline());
    std::string record = server->record();
    EXPECT_NE(record.find("C:\\xff\\xfd?\nC:look\n"), std::string::npos) << record;
    EXPECT_EQ(record.find("_rClient"), std::string::npos);
    EXPECT_NE(set.main_output.shown.find(offline_text), std::string::npos);
}

// Room for a few hundred kilobytes in the kernel, whatever the defaults.
void widen_receive_buffer(int fd) {
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Waits, without reading, until the socket's descriptor holds at least bytes
// (the server writes on in its own process).
bool kernel_holds(int fd, int bytes) {
    return poll_until(
        [&] {
            int available = 0;
            return ioctl(fd, FIONREAD, &available) == 0 && available >= bytes;
        },
        std::chrono::milliseconds(1));
}

// Text mode reads what the socket holds in one pass, not one small buffer of
// it; and while the text windows hold more unshown text than the limit, the
// socket is left alone until they catch up.
TEST_F(GameSession, TextModeTakesWhatTheSocketHoldsUnlessTheWindowsAreBehind) {
    std::string script = "expect go\n";
    for (int i = 0; i < 5; i++)
        script += "send " + std::string(60000, 'x') + "\n";
    auto server = serve(script, "text");
    EXPECT_GT(controller.connect_text_mode(0), 0);
    ASSERT_TRUE(connected());

    // Windows far behind: a display with more unshown text than the limit.
    static test_display_host host;
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "backlog");
    vond_ansi_display *behind = new vond_ansi_display(frame, host, wxID_ANY, "behind");
    vond_ansi_display::begin_intake_tick(0);
    std::string flood(ssl_socket_backlog_limit + 1000, 'y');
    behind->display_socket_data(flood.data(), int(flood.size()));
    vond_ansi_display::end_intake_tick();
    ASSERT_GT(vond_ansi_display::all_backlog_bytes(), size_t(ssl_socket_backlog_limit));

    const int fd = manager->socket->descriptor.fd;
    widen_receive_buffer(fd);
    manager->send_command("go");
    ASSERT_TRUE(pump_until([&] { return server->record_has("C:go"); }));
    ASSERT_TRUE(kernel_holds(fd, 60000));
    const size_t before = set.main_output.shown.size();
    for (int i = 0; i < 5; i++)
        vond_server_main_loop_pass();
    EXPECT_EQ(before, set.main_output.shown.size());

    // Caught up: the next pass takes everything the kernel held at once.
    behind->drain_backlog();
    int held = 0;
    ASSERT_EQ(0, ioctl(fd, FIONREAD, &held));
    vond_server_main_loop_pass();
    // TLS records cost a few bytes each, so allow for them.
    EXPECT_GT(set.main_output.shown.size() - before, size_t(held) * 9 / 10);
    EXPECT_GT(set.main_output.shown.size() - before, 50000u);
    ASSERT_TRUE(pump_until([&] { return set.main_output.shown.size() >= before + 300000; }));
    delete frame;
}

} // namespace
