// The channel window in the real main window against the real test server:
// channel text lands in its tabs in name order, a clear between "chdiv" and
// "chudiv" loses no text, and (on a private X server) a real click on an
// unread tab selects it on screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/channel_window.h"
#include "display/colour_themes.h"
#include "display/command_origin.h"
#include "display/main_display.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/private_x_server.h"
#include "tests/support/stepping_clock.h"
#include "tests/display/ansi_display_text.h"

namespace {

// Each test builds its own main window; the constructor turns the channel window on before that
// window exists, and the destructor turns it off again for the tests that follow.
class ChannelsInWindow : public testing::Test {
  protected:
    ChannelsInWindow() {
        set_system_audio(0);
        // Fonts are made once per process; later fixtures reuse them.
        if (!text_font) create_client_fonts();
        current_config().channel_window_enable = 1;
    }
    ~ChannelsInWindow() override {
        // The still clock goes before the window is closed.
        still.reset();
        close_test_window(mw, 3000);
        current_config().channel_window_enable = 0;
    }
    // hang_limit_ms only bounds a hang; the condition normally ends the wait.
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms);
    }
    // The loop's clock stands still from here: only the server ends a connect.
    std::unique_ptr<test_game_server> serve(const std::string &script) {
        trust_test_ca();
        test_game_server::settings s;
        s.script = script;
        // The clock already stands still when the test constructs the window after serve returns.
        still = std::make_unique<still_clock>();
        return serve_configured(s);
    }
    // pane_has treats a channel that is missing, as after a clear, as not holding the text.
    vond_channel_node *channel(const char *name) { return mw->channel_window->find(name); }
    bool pane_has(const char *name, const char *text) {
        vond_channel_node *node = channel(name);
        return node && text_of(node->pane).find(text) != std::string::npos;
    }
    // Walks the channels list from its head, so the vector is the tab order front to back; an
    // empty list gives an empty vector.
    std::vector<std::string> tab_order() {
        std::vector<std::string> names;
        for (vond_channel_node *n = mw->channel_window->channels; n; n = n->next)
            names.push_back(n->name);
        return names;
    }

    std::unique_ptr<still_clock> still;
    vond_mw *mw = nullptr;
    debug_log_capture log;
};

// The first two sends each carry a whole chdiv to chudiv span; the third opens gossip and leaves
// it open until the client sends "cleared", so the clear lands inside a span. "after the clear"
// must still reach gossip, and "back in main" follows chudiv.
const char *const channel_script = "expect _rClient\n"
                                   "send ;slogin;Ayla\\n;elogin;\n"
                                   "send ;schdiv;gossip;echdiv;hello gossip\\n;tchudiv;\n"
                                   "send ;schdiv;auction;echdiv;a sword\\n;tchudiv;\n"
                                   "send ;schdiv;gossip;echdiv;before the clear\\n\n"
                                   "expect cleared\n"
                                   "send after the clear\\n;tchudiv;back in main\\n\n";

TEST_F(ChannelsInWindow, ChannelTextInNameOrderAndAClearLosesNothing) {
    auto server = serve(channel_script);
    mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    // The wait ends on the last text before the clear, by which time the two earlier spans are in
    // their panes.
    ASSERT_TRUE(tick_until([&] { return pane_has("gossip", "before the clear"); }))
        << server->record() << log.text();
    // "(all)" comes first, then names in order: auction precedes gossip though gossip arrived
    // first.
    EXPECT_EQ((std::vector<std::string>{"(all)", "auction", "gossip"}), tab_order());
    EXPECT_TRUE(pane_has("auction", "a sword"));
    EXPECT_TRUE(pane_has("(all)", "hello gossip"));
    EXPECT_TRUE(mw->channel_window->is_shown());
    // Above the main output, as wide.
    EXPECT_LE(channel("(all)")->pane->GetRect().GetBottom(), mw->main_output->GetRect().y);

    // The player clears the channel window while the gossip text runs on.
    mw->process_command_line("//cclear", 0, command_typed);
    // The list is empty at once, while the server is still inside the gossip span.
    EXPECT_EQ(nullptr, mw->channel_window->channels);
    // The script waits for this word before sending the rest of the span.
    mw->send_command("cleared");
    ASSERT_TRUE(tick_until([&] { return pane_has("gossip", "after the clear"); }))
        << server->record() << log.text();
    EXPECT_TRUE(pane_has("(all)", "after the clear"));
    // Text after chudiv belongs to the main output, not the channel.
    EXPECT_FALSE(pane_has("gossip", "back in main"));
    EXPECT_EQ(std::string::npos, log.text().find("null divert channel")) << log.text();
}

// A real click on an unread tab, on an X server of this test's own.
TEST(private_x_server, channel_tab_click_tests) {
    // Runs the channels_x11_private tests through run_on_private_x and expects it to report
    // success.
    EXPECT_TRUE(run_on_private_x("channels_x11_private.*"));
}

class channels_x11_private : public ChannelsInWindow {};

TEST_F(channels_x11_private, ClickOnAnUnreadTabSelectsItOnScreen) {
    // Outside that run QM_PRIVATE_X is unset and the test skips.
    if (!getenv("QM_PRIVATE_X"))
        GTEST_SKIP() << "runs inside private_x_server.channel_tab_click_tests";
    auto server = serve("expect _rClient\n"
                        "send ;slogin;Ayla\\n;elogin;\n"
                        "send ;schdiv;gossip;echdiv;hello gossip\\n;tchudiv;\n");
    // Shown at the origin, because this test needs real screen pixels and a real pointer position.
    mw = new vond_mw("Quellmoor", wxPoint(0, 0), wxSize(984, 728));
    mw->Show();
    ASSERT_TRUE(tick_until([&] { return pane_has("gossip", "hello gossip"); })) << server->record();
    vond_channel_tab_button *tab = channel("gossip")->tab;
    // The tab must be on screen with a captured image before top_border reads its pixels.
    ASSERT_TRUE(tick_until([&] { return tab->IsShownOnScreen() && tab->screen_image().data(); }));
    // Row 0 of the tab: the border, grey while unread, white once selected.
    auto top_border = [&] {
        const unsigned char *row = tab->screen_image().data();
        uint32_t word = 0;
        // Copies the 4 bytes at offset 12 of row 0, the fourth 4-byte pixel; memcpy avoids an
        // unaligned uint32_t read.
        memcpy(&word, row + 3 * 4, 4);
        // The mask keeps the low three bytes, so grey compares as 0x808080 and white as 0xFFFFFF.
        return word & 0xFFFFFF;
    };
    ASSERT_TRUE(tick_until([&] { return top_border() == 0x808080; })) << std::hex << top_border();
    EXPECT_EQ(1, tab->unread);

    // Ten pixels in from the left edge, half way down: a tab at (200, 5) and 24 pixels high is
    // clicked at (210, 17).
    const wxPoint at = tab->GetScreenPosition() + wxPoint(10, tab->GetSize().y / 2);
    std::string command =
        "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1";
    // xdotool must exit with 0, so a failed click stops here rather than in the colour wait.
    ASSERT_EQ(0, system(command.c_str()));
    ASSERT_TRUE(tick_until([&] { return top_border() == 0xFFFFFF; })) << std::hex << top_border();
    // Selecting the tab makes it current and clears its unread count.
    EXPECT_EQ(channel("gossip"), mw->channel_window->current);
    EXPECT_EQ(0, tab->unread);
    EXPECT_TRUE(channel("gossip")->pane->IsShownOnScreen());
}

} // namespace
