// The server's last words: text that reaches the client together with the
// end of the connection (TLS close_notify and FIN in the same segment, or an
// RST right behind it) is shown in the real main output, every line in
// order, before the offline display's "Connection to server closed.". The
// real test server closes with its script's "hangup"; the real window runs
// its own 20 ms tick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/app.h>

#include "client/main_window.h"
#include "client/session_state.h"
#include "client/rconfig.h"
#include "display/ansi_display.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "display/text_line_store.h"
#include "net/server_socket.h"
#include "tests/client/offline_host.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"

namespace {

const char *const last_words_closed = "Connection to server closed.";

// The main output's scrollback as received, split into lines (carriage
// returns dropped).
std::vector<std::string> last_words_scrollback(const vond_mw *mw) {
    const vond_text_line_store &store = mw->main_output->textctrl->lines();
    std::string text;
    store.received_text(0, store.text_bytes(), &text);
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    out.push_back(line);
    return out;
}

struct last_words_case {
    const char *name;
    const char *mode;   // "packet" or "text"
    int flood_lines;    // 0: one farewell line
    const char *hangup; // the script's closing command
};

// A flood line is about a hundred bytes, so 50 000 of them are 5 MB.
const std::string last_words_flood_text =
    "flood line, padded out to about a hundred bytes like a long room "
    "description";

class LastWords : public testing::TestWithParam<last_words_case> {
  protected:
    LastWords() {
        set_system_audio(0);
        trust_test_ca();
    }
    ~LastWords() override { close_test_window(mw); }

    std::string script() const {
        const last_words_case &c = GetParam();
        // Packet mode speaks once the client has identified itself; text
        // mode once it has typed a line, so both are surely connected.
        std::string s = std::string(c.mode) == "packet" ? "expect _rClient\n" : "expect hello\n";
        s += "send The gates are closing.\\r\\n\n";
        if (c.flood_lines)
            s += "numbered " + std::to_string(c.flood_lines) + " " + last_words_flood_text + "\n";
        s += "send The game is shutting down. Goodbye!\\r\\n\n";
        s += std::string(c.hangup) + "\n";
        return s;
    }

    vond_mw *mw = nullptr;
    debug_log_capture log;
};

TEST_P(LastWords, EveryLineBeforeTheCloseIsShownInOrder) {
    const last_words_case &c = GetParam();
    const bool text_mode = std::string(c.mode) == "text";
    // The loop's clock stands still until the login has reached the server:
    // the connect and TLS deadlines count the test's time, not the machine's.
    auto still = std::make_unique<still_clock>();
    if (text_mode) set_offline_host();
    std::unique_ptr<test_game_server> server;
    if (!text_mode) {
        test_game_server::settings s;
        s.script = script();
        server = serve_configured(s);
    }
    mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    if (text_mode) {
        test_game_server::settings s;
        s.mode = "text";
        s.script = script();
        server = serve_configured(s);
        ASSERT_GT(mw->connect_text_mode(0), 0);
        ASSERT_TRUE(tick_window_until(
            mw, [&] { return mw->is_connected() != 0; }, hang_limit_ms, toolkit_events::none));
        mw->send_command("hello");
    }
    // A failed connect ends with the same lines as the close below: the
    // server's record shows that this one got through. In packet mode the
    // client names itself once it has taken the server's proof.
    ASSERT_TRUE(tick_window_until(
        mw,
        [&] {
            return text_mode ? server->record_has("C:hello")
                             : server->record().find("\nC:_rClient ") != std::string::npos;
        },
        hang_limit_ms, toolkit_events::none))
        << shown_lines(mw) << server->record();
    still.reset();
    // The offline display's last words, once all text before them is shown.
    ASSERT_TRUE(tick_window_until(
        mw,
        [&] {
            if (vond_ansi_display::all_backlog_bytes() > 0) return false;
            bool closed = false;
            for (const std::string &l : last_words_scrollback(mw)) {
                if (l == last_words_closed) closed = true;
                if (closed && l.find("To log in again") != std::string::npos) return true;
            }
            return false;
        },
        180000, toolkit_events::none))
        << server->record();
    // The server did close in one go with its last words.
    EXPECT_TRUE(server->record_has(std::string("#") + c.hangup)) << server->record();

    // From the first of the server's lines on: the gates, the flood
    // numbered 1..N, the farewell, then the offline display.
    const std::vector<std::string> lines = last_words_scrollback(mw);
    size_t at = 0;
    while (at < lines.size() && lines[at] != "The gates are closing.")
        at++;
    ASSERT_LT(at, lines.size()) << "the first line is missing:\n" << shown_lines(mw);
    at++;
    int flood_seen = 0;
    for (int n = 1; n <= c.flood_lines && at < lines.size(); n++, at++) {
        if (lines[at] != last_words_flood_text + " " + std::to_string(n)) break;
        flood_seen++;
    }
    EXPECT_EQ(flood_seen, c.flood_lines)
        << "the flood stops after line " << flood_seen
        << ", then: " << (at < lines.size() ? lines[at] : std::string("(end)"));
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at], "The game is shutting down. Goodbye!");
    // Only blank lines between the farewell and the offline display.
    size_t closed_at = at + 1;
    while (closed_at < lines.size() && lines[closed_at].empty())
        closed_at++;
    ASSERT_LT(closed_at, lines.size());
    EXPECT_EQ(lines[closed_at], last_words_closed);
    EXPECT_EQ(mw->session_state, session_not_logged_in);
    EXPECT_FALSE(log.contains("NULL server?"));
}

INSTANTIATE_TEST_SUITE_P(
    ServerCloses, LastWords,
    testing::Values(last_words_case{"PacketOneLineThenFin", "packet", 0, "hangup"},
                    last_words_case{"TextOneLineThenFin", "text", 0, "hangup"},
                    last_words_case{"PacketFloodThenFin", "packet", 50000, "hangup"},
                    last_words_case{"TextFloodThenFin", "text", 50000, "hangup"},
                    last_words_case{"PacketOneLineThenReset", "packet", 0, "hangup reset"},
                    last_words_case{"TextOneLineThenReset", "text", 0, "hangup reset"}),
    [](const testing::TestParamInfo<last_words_case> &info) { return info.param.name; });

} // namespace
