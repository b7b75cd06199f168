// The group display, stats bar and status bar in the real main window: the
// session's tags reach them through their adapters, the window makes room for
// them, and against the real test server a huge "group" tag stays under the
// row cap and the keep-alive's answer shows up as the ping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "client/tag_dispatcher.h"
#include "display/glyph_font.h"
#include "display/group_display.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "net/main_loop.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/offline_host.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"

namespace {

class BarsInWindow : public testing::Test {
  protected:
    BarsInWindow() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
    }
    ~BarsInWindow() override {
        still.reset();
        close_test_window(mw, 3000);
    }
    void open_window() { mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728)); }
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms, toolkit_events::none);
    }
    // The loop's clock stands still from here: only the server ends a connect.
    std::unique_ptr<test_game_server> serve(const std::string &script) {
        trust_test_ca();
        test_game_server::settings s;
        s.script = script;
        still = std::make_unique<still_clock>();
        return serve_configured(s);
    }
    int client_height() {
        int w = 0, h = 0;
        mw->GetClientSize(&w, &h);
        return h;
    }

    std::unique_ptr<still_clock> still;
    vond_mw *mw = nullptr;
    debug_log_capture log;
};

std::string group_lines(int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "1 1 1 1 1 1\n";
    return text;
}

TEST_F(BarsInWindow, TagsDriveTheBarsAndTheWindowMakesRoomForThem) {
    set_offline_host();
    open_window();
    EXPECT_FALSE(mw->status_bar->IsShown());
    EXPECT_FALSE(mw->stats_bar->IsShown());

    // Hidden offline, the bars keep their room: the input line and the main
    // output do not move at login.
    const wxRect input_offline = mw->input_window->GetRect();
    const wxRect main_offline = mw->main_output->GetRect();

    mw->process_tagged_data("login", "Ayla");
    ASSERT_TRUE(mw->status_bar->IsShown());
    ASSERT_TRUE(mw->stats_bar->IsShown());
    // The input line sits on the status bar and the stats bar on the input
    // line.
    const wxRect input = mw->input_window->GetRect();
    EXPECT_EQ(input_offline, input);
    EXPECT_EQ(main_offline, mw->main_output->GetRect());
    EXPECT_EQ(21, mw->status_bar->GetSize().y);
    EXPECT_EQ(input.GetBottom() + 1, mw->status_bar->GetRect().y);
    EXPECT_EQ(input.y, mw->stats_bar->GetRect().GetBottom() + 1);
    // Health and enemy bars both on: two rows above the input line.
    EXPECT_EQ(42, mw->stats_bar->GetSize().y);
    EXPECT_EQ(mw->stats_bar->GetRect().y, mw->main_output->GetRect().GetBottom() + 1);

    mw->process_tagged_data("hp", "50 100 20 40 10 10");
    mw->process_tagged_data("enemyhp", "40 a hungry orc");
    mw->process_tagged_data("xpp", "300 900");
    EXPECT_EQ(50, mw->stats_bar->hp);
    EXPECT_EQ(40, mw->stats_bar->mana_max);
    EXPECT_EQ(40, mw->stats_bar->enemy_percent);
    EXPECT_STREQ("a hungry orc", mw->stats_bar->enemy_name.text());
    EXPECT_EQ(900, mw->stats_bar->exp[0]);
    mw->process_tagged_data("icons", "01001");
    mw->process_tagged_data("skystate", "110 2 1140 7:00 pm");
    EXPECT_EQ(1, mw->status_bar->icons[4]);
    EXPECT_EQ(1140, mw->status_bar->sky->minute);
    EXPECT_STREQ("7:00 pm", mw->status_bar->time_text.text());

    // The padlock: shown while the main output is locked, a click unlocks.
    mw->lock_main_output();
    const int lock_x = mw->status_bar->lock_left + 2;
    EXPECT_STREQ("Scrolling is locked (click to unlock).", mw->status_bar->tooltip_at(lock_x));
    mw->status_bar->handle_pointer(lock_x, true);
    EXPECT_TRUE(mw->is_main_output_following());

    mw->process_tagged_data("group", "10 20 5 5 5 5 Bob\n1 2 3 4 5 6 .Rat");
    EXPECT_TRUE(mw->group_display->IsShown());
    EXPECT_EQ(2u, mw->group_display->members.size());

    // Offline again: everything reset and hidden, the main output as before.
    mw->disconnect("Gone.");
    EXPECT_FALSE(mw->status_bar->IsShown());
    EXPECT_FALSE(mw->stats_bar->IsShown());
    EXPECT_FALSE(mw->group_display->IsShown());
    EXPECT_EQ(-1, mw->stats_bar->hp);
    EXPECT_EQ(0, mw->status_bar->icons[4]);
    EXPECT_EQ(input_offline, mw->input_window->GetRect());
    EXPECT_EQ(main_offline, mw->main_output->GetRect());
}

TEST_F(BarsInWindow, GroupTagsOverTheRowCapKeepTheDisplayInsideTheWindow) {
    // The longest payload the tag parser passes holds 1249 members; the
    // window's dispatcher can be handed more.
    std::string script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;;sgroup;";
    for (int i = 0; i < 1249; i++)
        script += (i % 100 == 99) ? "1 1 1 1 1 1\\n\nsend " : "1 1 1 1 1 1\\n";
    script += ";egroup;\n";
    auto server = serve(script);
    // The embedded layout with the map off: the group display has the text
    // area's corner to itself.
    struct map_off {
        map_off() {
            current_config().automap_display = 0;
            current_config().current_layout = 0;
        }
        ~map_off() {
            current_config().automap_display = 1;
            current_config().current_layout = 2;
        }
    } map_hidden;
    open_window();
    const int h = client_height();
    ASSERT_TRUE(tick_until([&] { return !mw->group_display->members.empty(); }))
        << server->record();
    vond_group_display &group = *mw->group_display;
    const int capped = vond_group_display::max_rows * (group.tall_height + 1) + 1;
    EXPECT_EQ(size_t(vond_group_display::max_rows), group.members.size());
    EXPECT_TRUE(group.IsShown());
    EXPECT_EQ(capped, group.GetSize().y);
    EXPECT_LT(group.GetRect().GetBottom(), mw->main_output->GetSize().y);
    EXPECT_EQ(h, client_height());

    mw->process_tagged_data("group", group_lines(2000).c_str());
    EXPECT_EQ(size_t(vond_group_display::max_rows), group.members.size());
    EXPECT_EQ(capped, group.GetSize().y);
    EXPECT_EQ(h, client_height());
}

TEST_F(BarsInWindow, KeepAliveAnswerShowsThePingInTheStatusBar) {
    // The test server answers every "rcping" with the "rcpong" event.
    auto server = serve("expect _rClient\n"
                        "send ;slogin;Ayla\\n;elogin;\n");
    open_window();
    ASSERT_TRUE(tick_until([&] { return mw->session_state == session_playing; }))
        << server->record();
    vond_status_bar &bar = *mw->status_bar;
    ASSERT_TRUE(bar.IsShown());
    EXPECT_EQ(0, bar.sample_count);

    // The round trip is timed on a clock the test holds still: the ping
    // was sent 1234.5 ms before the answer is read, whatever the machine.
    still.reset();
    stepping_clock clock(0, vond_gettimeofday_useconds());
    mw->send_ping();
    mw->ping_sent_time = clock.peek_us() - 1234500;
    ASSERT_TRUE(tick_until([&] { return bar.sample_count > 0; })) << server->record() << log.text();
    EXPECT_EQ(1, bar.sample_count);
    EXPECT_EQ(1234, bar.ping);
    // The bar shows " 1234 ms": its green pixels are that text's, drawn in
    // the bar's font at some height.
    const int w = bar.GetSize().x, h = bar.GetSize().y;
    vond_bitmap shown(w, h);
    bar.render(shown);
    auto green_mask = [&](const vond_bitmap &b) {
        std::string mask;
        for (int y = 0; y < h; y++)
            for (int x = bar.ping_x; x <= bar.ping_right; x++) {
                const uint8_t *p = b.pixel_at(x, y);
                mask += p && p[1] > 100 && p[0] == 0 && p[2] == 0 ? '#' : '.';
            }
        return mask;
    };
    const std::string drawn = green_mask(shown);
    EXPECT_GT(std::count(drawn.begin(), drawn.end(), '#'), 10);
    bool same = false;
    for (int y = -h; y < h && !same; y++) {
        vond_bitmap expected(w, h);
        expected.Clear(vond_rgb{0, 0, 0});
        expected.DrawTextTransparent(*ui_font, " 1234 ms", bar.ping_x, y, vond_rgb{0, 255, 0});
        same = green_mask(expected) == drawn;
    }
    EXPECT_TRUE(same);
}

} // namespace
