// Settings that reach the window between two ticks are applied together by
// the next tick. A new background colour and a new button theme in one such
// batch, with a layout between them and the tick (the input line made bigger
// by its key): the window's background shows the new colour on the screen.
// The screen is read back on an X server of the test's own, where no other
// test's window can cover the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "tests/client/offline_host.h"
#include "tests/client/window_test_support.h"
#include "tests/client/x11_window_image.h"
#include "tests/support/private_x_server.h"

namespace {

TEST(private_x_server, background_theme_batch_tests) {
    EXPECT_TRUE(run_on_private_x("background_theme_batch_x11_private.*"));
}

class background_theme_batch_x11_private : public testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X"))
            GTEST_SKIP() << "runs inside private_x_server.background_theme_batch_tests";
    }
    background_theme_batch_x11_private() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        set_offline_host();
    }
    ~background_theme_batch_x11_private() override {
        close_test_window(mw, 3000);
        rconfig_reset_all();
    }
    // Pixels of the window's client area on the screen in colour; -1 when
    // the screen cannot be read.
    int screen_pixels_of(uint32_t colour) {
        const wxPoint at = mw->GetScreenPosition();
        int w = 0, h = 0;
        mw->GetClientSize(&w, &h);
        const x11_image image = x11_screen_pixels(at.x, at.y, w, h);
        if (image.pixels.empty()) return -1;
        int count = 0;
        for (uint32_t p : image.pixels)
            count += p == colour;
        return count;
    }
    void tick() {
        wxTimerEvent event(*mw->main_timer);
        mw->OnTimer(event);
    }

    vond_mw *mw = nullptr;
};

TEST_F(background_theme_batch_x11_private, NewBackgroundColourIsShownAfterABatchWithALayout) {
    const uint32_t red_dark = 0x200000, cyan_dark = 0x001830;
    mw = new vond_mw("Quellmoor background", wxPoint(0, 0), wxSize(984, 728));
    mw->Show();
    mw->process_tagged_data("login", "Ayla");
    // Solid: the background is the theme's dark colour all over.
    RConfig::SetThemeBgSetting(1);
    RConfig::SetCurrentBackgroundTheme(2);
    RConfig::SetCurrentTheme(90);
    int shown = 0;
    ASSERT_TRUE(tick_window_until(mw, [&] { return (shown = screen_pixels_of(red_dark)) > 1000; }))
        << shown;

    RConfig::SetCurrentBackgroundTheme(70);
    RConfig::SetCurrentTheme(80);
    mw->bigger_input_window();
    tick();
    EXPECT_TRUE(tick_window_until(mw, [&] { return (shown = screen_pixels_of(cyan_dark)) > 1000; }))
        << shown;
    EXPECT_EQ(screen_pixels_of(red_dark), 0);
}

} // namespace
