// When the real main window ticks: with nothing pending its timer sleeps to
// the next half second or timed event and the connection's descriptor wakes
// it; anything pending brings back the 20 ms beat. Time is the loop's clock,
// moved by the test by exactly the timer's interval per tick, so what runs
// when never depends on the machine's speed.
#include "client/tick_scheduler.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>

#include "client/main_window.h"
#include "client/main_window_tick.h"
#include "client/browser_url_queue.h"
#include "client/rconfig.h"
#include "client/ssl_socket.h"
#include "display/embedded_window.h"
#include "display/main_display.h"
#include "net/main_loop.h"
#include "net/main_loop_hooks_table.h"
#include "net/server_socket.h"
#include "runtime/browser_launch.h"
#include "runtime/time_util.h"
#include "runtime/timed_events.h"
#include "tests/client/offline_host.h"
#include "tests/net/test_pki.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/stepping_clock.h"

namespace {

// A TLS text server on loopback that the test runs itself between ticks and
// that cuts a record's bytes wherever the test likes, as a server whose
// segments arrive apart (or that stalls in mid-record) does.
class split_record_server {
  public:
    split_record_server() {
        context = test_server_context(test_pki::instance().localhost);
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, (sockaddr *)&address, sizeof address) == 0 && listen(listener, 1) == 0 &&
            getsockname(listener, (sockaddr *)&address, &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~split_record_server() {
        if (ssl) SSL_free(ssl);
        SSL_CTX_free(context);
        if (fd >= 0) close(fd);
        if (listener >= 0) close(listener);
    }
    split_record_server(const split_record_server &) = delete;
    split_record_server &operator=(const split_record_server &) = delete;

    // Accepts, moves the handshake on and drops what the client sends; true
    // once the handshake is done.
    bool serve() {
        if (fd < 0) {
            pollfd p = {listener, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return false;
            fd = accept(listener, nullptr, nullptr);
            if (fd < 0) return false;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ssl = SSL_new(context);
            in = BIO_new(BIO_s_mem());
            out = BIO_new(BIO_s_mem());
            SSL_set_bio(ssl, in, out);
            SSL_set_accept_state(ssl);
        }
        char buffer[16384];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            BIO_write(in, buffer, (int)n);
        if (!SSL_is_init_finished(ssl)) SSL_do_handshake(ssl);
        while (SSL_is_init_finished(ssl) && SSL_read(ssl, buffer, sizeof buffer) > 0) {
        }
        ERR_clear_error();
        send_raw(output());
        return SSL_is_init_finished(ssl);
    }
    // The bytes that carry text as one record.
    std::string record(const std::string &text) {
        SSL_write(ssl, text.data(), (int)text.size());
        return output();
    }
    void send_raw(const std::string &bytes) {
        for (size_t at = 0; at < bytes.size();) {
            ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += (size_t)n;
        }
    }

    int port = 0;

  private:
    std::string output() {
        std::string bytes;
        char buffer[16384];
        int n;
        while ((n = BIO_read(out, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, (size_t)n);
        return bytes;
    }

    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    BIO *in = nullptr;
    BIO *out = nullptr;
    int listener = -1;
    int fd = -1;
};

// Bytes the kernel holds for the descriptor, not yet read.
int unread_socket_bytes(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

class TickScheduler : public testing::Test {
  protected:
    TickScheduler() {
        set_system_audio(0);
        trust_test_ca();
        set_offline_host();
    }
    ~TickScheduler() override {
        clock.reset();
        close_test_window(mw);
    }
    void open_window() {
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        // The construction's packet connect fails at once.
        ASSERT_TRUE(tick_window_until(
            mw, [&] { return asleep(); }, hang_limit_ms, toolkit_events::none));
    }
    // A text-mode connection to a test server running script, settled.
    std::unique_ptr<test_game_server> connect_text(const std::string &script) {
        open_window();
        test_game_server::settings s;
        s.script = script;
        s.mode = "text";
        auto server = serve_configured(s);
        EXPECT_GT(mw->connect_text_mode(0), 0);
        return server;
    }
    bool asleep() const { return !mw->tick_driver->beating(); }
    bool beating_at_20ms() const {
        return mw->tick_driver->beating() && mw->main_timer->IsRunning() &&
               mw->main_timer->GetInterval() == 20 && !mw->main_timer->IsOneShot();
    }
    void tick() {
        wxTimerEvent event(*mw->main_timer);
        mw->OnTimer(event);
    }
    // The program's clock from now on moves only when the test moves it.
    void drive_clock(int64_t start_us) { clock.reset(new stepping_clock(0, start_us)); }
    // A text-mode connection to server, the welcome line shown and the tick
    // asleep watching the connection's descriptor fd.
    void connect_split(split_record_server &server, int &fd) {
        open_window();
        ASSERT_GT(server.port, 0);
        setenv("QUELLMOOR_HOST", "localhost", 1);
        setenv("QUELLMOOR_PORT", std::to_string(server.port).c_str(), 1);
        ASSERT_GT(mw->connect_text_mode(0), 0);
        ASSERT_TRUE(tick_window_until(
            mw, [&] { return server.serve(); }, hang_limit_ms, toolkit_events::none));
        server.send_raw(server.record("Welcome.\r\n"));
        ASSERT_TRUE(tick_window_until(
            mw,
            [&] {
                server.serve();
                return shown_lines(mw).find("Welcome.|") != std::string::npos && asleep();
            },
            hang_limit_ms, toolkit_events::none));
        ASSERT_EQ(mw->tick_driver->watched().size(), 1u);
        fd = mw->tick_driver->watched()[0];
    }
    // One firing of the main timer at its interval.
    void fire_timer() {
        clock->advance_us((int64_t)mw->main_timer->GetInterval() * 1000);
        tick();
    }
    // Ticks as the timer would fire them within ms of driven time; the
    // number of ticks.
    int run_driven(int64_t ms) {
        const int64_t end = clock->peek_us() + ms * 1000;
        int ticks = 0;
        while (clock->peek_us() + (int64_t)mw->main_timer->GetInterval() * 1000 <= end) {
            fire_timer();
            ticks++;
        }
        return ticks;
    }

    vond_mw *mw = nullptr;
    std::unique_ptr<stepping_clock> clock;
};

TEST_F(TickScheduler, NothingPendingSleepsToTheNextHalfSecond) {
    open_window();
    debug_log_capture log;
    drive_clock(1000000000000 + 120000); // 120 ms past a whole second
    tick();
    EXPECT_TRUE(asleep());
    EXPECT_TRUE(mw->main_timer->IsOneShot());
    EXPECT_EQ(mw->main_timer->GetInterval(), 380);
    // Ten driven seconds: two ticks a second, where the beat made 500, and
    // no gap between passes long enough to count as a stall.
    EXPECT_EQ(run_driven(10000), 20);
    EXPECT_TRUE(asleep());
    EXPECT_FALSE(log.contains("stall")) << log.text();
}

// 120.3 ms past a whole second: the waits to the half seconds and to the
// event are whole milliseconds and a fraction, which must be waited out whole.
// A wait cut short lands just before its time and costs an extra tick.
TEST_F(TickScheduler, TimedEventWakesTheTickOnTime) {
    open_window();
    drive_clock(1000000000000 + 120300);
    tick(); // asleep until the half second, on the driven clock
    int64_t ran_at = 0;
    static int64_t *ran = nullptr;
    ran = &ran_at;
    auto *event = new vond_event_null([] { *ran = vond_server_main_now_us; });
    vond_global_event_queue.post(event, 1300);
    // Posting reads the system's clock: the due time is put on the driven one.
    const int64_t due = 1000000000000 + 120300 + 1300000;
    event->due = due;
    int ticks = 0;
    while (!ran_at && ticks < 10) {
        ASSERT_TRUE(asleep());
        fire_timer();
        ticks++;
    }
    EXPECT_EQ(ran_at, due);
    EXPECT_EQ(ticks, 3); // the two half seconds, then the event
}

// Work that lasts beyond one tick keeps the 20 ms beat until it is done;
// then the window sleeps again.
TEST_F(TickScheduler, PendingWorkBeatsEvery20ms) {
    open_window();
    const struct {
        const char *what;
        void (*make)(vond_mw *);
    } cases[] = {
        {"prompt", [](vond_mw *w) { w->main_output->add_text("Password: "); }},
        {"animation", [](vond_mw *w) { w->main_output->start_flash(); }},
        {"exit countdown", [](vond_mw *w) { w->exit_countdown = 5; }},
        // The launch fails inside the tick and leaves a message for the next.
        {"failed browser", [](vond_mw *) { open_url("http://example.org/page"); }},
    };
    vond_set_browser_program("/nonexistent/qm-browser");
    for (const auto &c : cases) {
        c.make(mw);
        tick();
        EXPECT_TRUE(beating_at_20ms()) << c.what;
        mw->exit_countdown = 0;
        EXPECT_TRUE(tick_window_until(
            mw, [&] { return asleep(); }, hang_limit_ms, toolkit_events::none))
            << c.what;
    }
    vond_set_browser_program(nullptr);
    EXPECT_FALSE(vond_embedded_window::any_animating());
    EXPECT_NE(shown_lines(mw).find("|Password: |"), std::string::npos);
    EXPECT_NE(shown_lines(mw).find("|http://example.org/page|"), std::string::npos);
}

// A prompt is still passed on at the third tick, the 20 ms beat having
// started with the tick that brought it.
TEST_F(TickScheduler, PromptIsShownOnTheThirdTick) {
    open_window();
    mw->main_output->add_text("Password: ");
    tick();
    tick();
    EXPECT_EQ(mw->main_output->has_partial_line(), 1);
    EXPECT_TRUE(beating_at_20ms());
    tick();
    EXPECT_EQ(mw->main_output->has_partial_line(), 0);
    EXPECT_TRUE(asleep());
}

// The line the server sends is drawn by the tick the descriptor's wake runs:
// the timer is stopped, so no timer tick can show it.
TEST_F(TickScheduler, ArrivingLineIsShownWithoutTheTimer) {
    auto server = connect_text("send Welcome.\\r\\n\nexpect go\nsend fresh line\\r\\n\n"
                               "expect again\nsend one more line\\r\\n\n");
    ASSERT_TRUE(tick_window_until(
        mw, [&] { return shown_lines(mw).find("Welcome.") != std::string::npos && asleep(); },
        hang_limit_ms, toolkit_events::none));
    EXPECT_EQ(mw->tick_driver->watched().size(), 1u);

    mw->send_command("go");
    tick(); // writes it
    ASSERT_TRUE(asleep());
    ASSERT_EQ(mw->tick_driver->watched().size(), 1u);
    mw->main_timer->Stop();
    ASSERT_TRUE(
        poll_until([&] { return shown_lines(mw).find("|fresh line|") != std::string::npos; },
                   std::chrono::milliseconds(1), hang_limit, [] { wxTheApp->Yield(true); }));
    EXPECT_TRUE(server->record_has("C:go"));

    // A tick woken by data that takes it in is followed by one more at the
    // beat, in case more follows. Checked on wakes run here: in the loop
    // above the beat may already have fired and gone back to sleep on a slow
    // machine.
    ASSERT_TRUE(tick_window_until(
        mw, [&] { return asleep(); }, hang_limit_ms, toolkit_events::none));
    mw->send_command("again");
    tick(); // writes it
    ASSERT_TRUE(asleep());
    ASSERT_EQ(mw->tick_driver->watched().size(), 1u);
    mw->main_timer->Stop();
    const int fd = mw->tick_driver->watched()[0];
    ASSERT_TRUE(poll_until([&] {
        if (unread_socket_bytes(fd) > 0) mw->tick_driver->data_arrived();
        return shown_lines(mw).find("|one more line|") != std::string::npos;
    }));
    EXPECT_TRUE(beating_at_20ms());
}

// While asleep between half seconds the once-per-second work still runs
// once a second: the text-mode keep-alive goes out every 31 driven seconds.
TEST_F(TickScheduler, KeepAliveKeepsItsSecondsWhileAsleep) {
    auto server = connect_text("send Welcome.\\r\\n\n");
    ASSERT_TRUE(tick_window_until(
        mw, [&] { return shown_lines(mw).find("Welcome.") != std::string::npos && asleep(); },
        hang_limit_ms, toolkit_events::none));
    auto keepalives = [&] {
        std::string record = server->record();
        int n = 0;
        for (size_t at = 0; (at = record.find("C:\\xff\\xfd?\n", at)) != std::string::npos; at++)
            n++;
        return n;
    };
    ssl_socket::tick_count = 0;
    drive_clock((vond_gettimeofday_seconds() + 1) * 1000000 + 250000);
    // Two ticks a driven second: asleep between them, keep-alives included.
    const int ticks = run_driven(70000);
    EXPECT_GE(ticks, 139);
    EXPECT_LE(ticks, 150);
    clock.reset();
    EXPECT_TRUE(tick_window_until(
        mw, [&] { return keepalives() == 2; }, hang_limit_ms, toolkit_events::none));
}

// Half a record in the TLS object's buffer: nothing can be shown until the
// rest comes through the socket, so the tick sleeps and watches the socket,
// and the rest is drawn by the tick the socket wakes.
TEST_F(TickScheduler, HalfARecordSleepsAndTheRestIsShownWithoutTheTimer) {
    split_record_server server;
    int fd = -1;
    ASSERT_NO_FATAL_FAILURE(connect_split(server, fd));

    std::string text;
    int lines = 0;
    while (text.size() < 4000)
        text += "line " + std::to_string(++lines) + " of a record cut in two\r\n";
    const std::string last = "line " + std::to_string(lines) + " of a record cut in two|";
    const std::string bytes = server.record(text);
    const size_t half = bytes.size() / 2;
    server.send_raw(bytes.substr(0, half));
    ASSERT_TRUE(poll_until([&] { return unread_socket_bytes(fd) >= (int)half; }));

    drive_clock((vond_gettimeofday_seconds() + 1) * 1000000 + 100000);
    // The socket's wake takes the half in; with nothing to show it goes
    // straight back to watching, no beat after it.
    mw->tick_driver->data_arrived();
    EXPECT_EQ(unread_socket_bytes(fd), 0);
    EXPECT_TRUE(asleep());
    // A driven second: the two half-second ticks, where the beat made 50.
    EXPECT_LE(run_driven(1000), 3);
    EXPECT_TRUE(asleep());
    EXPECT_EQ(mw->tick_driver->watched(), std::vector<int>{fd});
    EXPECT_EQ(shown_lines(mw).find("of a record cut in two"), std::string::npos);

    clock.reset();
    mw->main_timer->Stop();
    server.send_raw(bytes.substr(half));
    EXPECT_TRUE(poll_until([&] { return shown_lines(mw).find(last) != std::string::npos; },
                           std::chrono::milliseconds(1), hang_limit,
                           [] { wxTheApp->Yield(true); }));
}

// Runs what the test gives it inside every main-loop pass, after the write
// step: bytes that land there come after the pass's reads and before the
// tick decides how to wait.
class late_in_the_pass {
  public:
    explicit late_in_the_pass(std::function<void()> action) : saved(vond_server_main_loop_hooks()) {
        current() = std::move(action);
        vond_main_loop_hooks hooks = saved;
        hooks.main_loop_hook_stall_select = [] { current()(); };
        vond_server_set_main_loop_hooks(hooks);
    }
    ~late_in_the_pass() {
        vond_server_set_main_loop_hooks(saved);
        current() = nullptr;
    }
    late_in_the_pass(const late_in_the_pass &) = delete;
    late_in_the_pass &operator=(const late_in_the_pass &) = delete;

  private:
    static std::function<void()> &current() {
        static std::function<void()> action;
        return action;
    }
    vond_main_loop_hooks saved;
};

// A record trickling in: a wake takes part of it, and more lands after the
// tick's reads found the socket empty. The tick goes back to watching the
// socket, which still announces those bytes, so they are taken by the wake
// they bring at once, not by a timer tick 20 ms on.
TEST_F(TickScheduler, BytesLandingAfterTheReadsWakeTheTickAtOnce) {
    split_record_server server;
    int fd = -1;
    ASSERT_NO_FATAL_FAILURE(connect_split(server, fd));
    const struct {
        const char *what;
        bool completes; // the bytes landing late end the record
    } cases[] = {{"the rest of the record", true}, {"more of the record", false}};
    for (const auto &c : cases) {
        std::string text;
        for (int line = 1; text.size() < 4000; line++)
            text += c.what + (" line " + std::to_string(line)) + "\r\n";
        const std::string last = text.substr(text.rfind('\n', text.size() - 3) + 1);
        const std::string shown_last = last.substr(0, last.size() - 2) + "|";
        const std::string bytes = server.record(text);
        const size_t third = bytes.size() / 3;
        const std::string late = c.completes ? bytes.substr(third) : bytes.substr(third, third);
        server.send_raw(bytes.substr(0, third));
        ASSERT_TRUE(poll_until([&] { return unread_socket_bytes(fd) >= (int)third; })) << c.what;
        {
            late_in_the_pass landing([&] {
                if (unread_socket_bytes(fd) != 0) return;
                server.send_raw(late);
                poll_until([&] { return unread_socket_bytes(fd) >= (int)late.size(); });
            });
            mw->tick_driver->data_arrived();
        }
        EXPECT_TRUE(asleep()) << c.what;
        EXPECT_EQ(mw->tick_driver->watched(), std::vector<int>{fd}) << c.what;
        EXPECT_EQ(unread_socket_bytes(fd), (int)late.size()) << c.what;
        EXPECT_EQ(shown_lines(mw).find(shown_last), std::string::npos) << c.what;

        if (!c.completes) {
            mw->tick_driver->data_arrived();
            EXPECT_TRUE(asleep()) << c.what;
            server.send_raw(bytes.substr(2 * third));
            ASSERT_TRUE(poll_until([&] { return unread_socket_bytes(fd) > 0; })) << c.what;
        }
        // The watch's wake: the whole record is shown by its own tick.
        mw->tick_driver->data_arrived();
        EXPECT_NE(shown_lines(mw).find(shown_last), std::string::npos) << c.what;
        ASSERT_TRUE(tick_window_until(
            mw, [&] { return asleep(); }, hang_limit_ms, toolkit_events::none));
    }
}

TEST_F(TickScheduler, OnlyWorkBringingEventsWakeTheTick) {
    const struct {
        wxEventType type;
        int id;
        bool wakes;
    } cases[] = {
        {wxEVT_PAINT, 0, false},
        {wxEVT_ERASE_BACKGROUND, 0, false},
        {wxEVT_IDLE, 0, false},
        {wxEVT_UPDATE_UI, 0, false},
        {wxEVT_TIMER, main_timer_id, false},
        {wxEVT_TIMER, ping_timer_id, true},
        {wxEVT_KEY_DOWN, 0, true},
        {wxEVT_LEFT_DOWN, 0, true},
        {wxEVT_MENU, 5, true},
    };
    for (const auto &c : cases) {
        wxCommandEvent event(c.type, c.id);
        EXPECT_EQ(event_may_leave_work(event), c.wakes) << c.type << " " << c.id;
    }
}

} // namespace
