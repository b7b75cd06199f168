// The server's "dirs" tag lights the map's compass arrows of the room's exits
// (drawn while the pointer is over the map) on the screen at once, not at the
// map's next repaint for another reason. Windows of other tests on a shared X
// server expose the map and repaint it now and then, so the test runs on an X
// server of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/automap_renderer.h"
#include "display/automap_window.h"
#include "tests/client/offline_host.h"
#include "tests/client/window_test_support.h"
#include "tests/client/x11_window_image.h"
#include "tests/support/private_x_server.h"

namespace {

TEST(private_x_server, automap_exits_tests) {
    EXPECT_TRUE(run_on_private_x("automap_exits_x11_private.*"));
}

class automap_exits_x11_private : public testing::Test {
  protected:
    automap_exits_x11_private() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        set_offline_host();
    }
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X"))
            GTEST_SKIP() << "runs inside private_x_server.automap_exits_tests";
    }
    ~automap_exits_x11_private() override {
        close_test_window(mw, 3000);
        rconfig_reset_all();
    }
    // Pixels of the map's view on the screen in the colour of a lit arrow's
    // fill; -1 when the screen cannot be read.
    int lit_arrow_pixels() {
        vond_automap_renderer *map = mw->automap->renderer;
        const wxPoint at = map->GetScreenPosition();
        const x11_image image = x11_screen_pixels(at.x, at.y, map->view_size, map->view_size);
        if (image.pixels.empty()) return -1;
        int count = 0;
        for (uint32_t p : image.pixels)
            count += p == 0x204020;
        return count;
    }

    vond_mw *mw = nullptr;
};

TEST_F(automap_exits_x11_private, DirsTagLightsTheCompassOnTheScreen) {
    mw = new vond_mw("Quellmoor exits", wxPoint(0, 0), wxSize(984, 728));
    mw->Show();
    mw->process_tagged_data("login", "Ayla");
    vond_automap_renderer *map = mw->automap->renderer;
    ASSERT_TRUE(tick_window_until(mw, [&] { return map->IsShownOnScreen() && !map->animating; }));
    // The pointer comes over the map: the compass is drawn, no exit lit.
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.m_x = enter.m_y = map->view_size / 2;
    map->GetEventHandler()->ProcessEvent(enter);
    ASSERT_EQ(map->pointer_inside, 1);
    ASSERT_TRUE(tick_window_until(mw, [&] { return lit_arrow_pixels() == 0; }));

    // Every exit: all ten arrows lit.
    mw->process_tagged_data("dirs", "on ``");
    int lit = 0;
    EXPECT_TRUE(tick_window_until(mw, [&] { return (lit = lit_arrow_pixels()) > 100; })) << lit;
    // None again.
    mw->process_tagged_data("dirs", "on AA");
    EXPECT_TRUE(tick_window_until(mw, [&] { return (lit = lit_arrow_pixels()) == 0; })) << lit;
}

} // namespace
