// The automap in the real main window against the real test server: a "map"
// tag after the login draws the map in the window, and a click with the
// pointer in the map's top-right corner sends "up". xdotool moves the
// pointer, so the test runs on an X server of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <wx/app.h>

#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/automap_window.h"
#include "net/main_loop.h"
#include "net/server_socket.h"
#include "runtime/time_util.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/display/automap_test_support.h"
#include "tests/support/private_x_server.h"
#include "tests/support/run_serving.h"
#include "tests/support/stepping_clock.h"

namespace {

TEST(private_x_server, automap_pointer_tests) {
    EXPECT_TRUE(run_on_private_x("automap_x11_private.*"));
}

// Every byte but letters and digits as a script escape.
std::string script_escaped(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (isalnum(c)) {
            out += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

vond_rgb pixel(const vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    return p ? vond_rgb{p[0], p[1], p[2]} : vond_rgb{-1, -1, -1};
}

class automap_x11_private : public testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X")) GTEST_SKIP() << "runs inside private_x_server";
        set_system_audio(0);
        trust_test_ca();
    }
    void TearDown() override { close_test_window(mw, 3000); }
    // The window's tick and the toolkit's events until done() holds.
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms);
    }

    vond_mw *mw = nullptr;
};

TEST_F(automap_x11_private, map_tag_draws_the_map_and_a_click_top_right_sends_up) {
    map_message m;
    m.set_room(11, 11, 4, 0, 21);
    m.set_room(13, 11, 10, room_star, 22);
    m.set_link(12, 11, 1);
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send ;slogin;Ayla\\n;elogin;;smap;" +
               script_escaped(m.text()) + ";emap;\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    server.configure_client();
    // The loop's clock stands still until the login: only the server ends
    // the connect. The map's animation then runs on the clock again.
    auto still = std::make_unique<still_clock>();
    mw = new vond_mw("Quellmoor automap", wxPoint(0, 0), wxSize(984, 728));
    mw->Show();
    vond_automap_renderer *map = mw->automap->renderer;
    ASSERT_TRUE(tick_until([&] {
        return mw->session_state == session_playing && map->map_grid().room_present(13, 11);
    })) << server.record();
    still.reset();
    ASSERT_TRUE(tick_until([&] { return map->IsShownOnScreen() && !map->animating; }));

    // Painted through the toolkit: the view shows the map bitmap at its
    // place, the rooms in their colours.
    const int c = map->view_size / 2, origin = c - 23 * map->cell_size / 2 - 1;
    auto shows_map = [&] {
        const vond_bitmap &view = map->backing_bitmap();
        for (int x : {c + 6, c + 2 * map->cell_size + 5}) {
            vond_rgb shown = pixel(view, x, c + 6);
            if (shown == vond_rgb{0, 0, 0} ||
                shown != pixel(map->map_bitmap(), x - origin, c + 6 - origin))
                return false;
        }
        return true;
    };
    map->redraw();
    ASSERT_TRUE(tick_until(shows_map));

    const wxPoint at = map->GetScreenPosition();
    const int v = map->view_size;
    run_serving({"xdotool", "mousemove", std::to_string(at.x + v - 3), std::to_string(at.y + 3),
                 "click", "1"});
    ASSERT_TRUE(tick_until([&] { return server.record_has("C:up"); })) << server.record();
    EXPECT_EQ(map->pointer_inside, 1);
    EXPECT_EQ(map->hovered, 10);
}

} // namespace
