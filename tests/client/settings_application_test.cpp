// The main window pushes its settings into the widgets that draw with them
// and plays the widgets' sounds: each setting changed through its setter
// changes what that widget shows, and a button's click and the map's bump
// reach the mixer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/automap_window.h"
#include "display/bitmap.h"
#include "display/channel_window.h"
#include "display/fkey_button.h"
#include "display/fkey_manager.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/text_control.h"
#include "sound/audio_flags.h"
#include "sound/mixer.h"
#include "tests/client/offline_host.h"
#include "tests/client/window_test_support.h"

namespace {

class SettingsApplied : public testing::Test {
  protected:
    SettingsApplied() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        set_offline_host();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        mw->process_tagged_data("login", "Ayla");
        mw->run_pending_settings_work();
    }
    ~SettingsApplied() override {
        close_test_window(mw, 3000);
        rconfig_reset_all();
    }
    // The group display as drawn now.
    std::string drawn_group() {
        vond_bitmap image(160, mw->group_display->GetSize().y);
        mw->group_display->render(image);
        return std::string(reinterpret_cast<const char *>(image.pixel_data()),
                           size_t(image.stride()) * size_t(image.GetHeight()));
    }

    vond_mw *mw = nullptr;
};

TEST_F(SettingsApplied, EachSettingReachesTheWidgetsThatDrawWithIt) {
    ASSERT_EQ(session_playing, mw->session_state);
    // Compact mode: every text window's lines one pixel closer.
    vond_textctrl *output = mw->main_output->textctrl;
    vond_textctrl *channel = mw->channel_window->blank_pane->textctrl;
    RConfig::SetCompactMode(0);
    const int line = output->line_height;
    ASSERT_GT(line, 1);
    EXPECT_EQ(line, channel->line_height);
    RConfig::SetCompactMode(1);
    EXPECT_EQ(line - 1, output->line_height);
    EXPECT_EQ(line - 1, channel->line_height);
    RConfig::SetCompactMode(0);
    EXPECT_EQ(line, output->line_height);

    // The scroll bar's room goes to the text.
    RConfig::SetMwScrollbarEnable(1);
    mw->run_pending_settings_work();
    const int with_bar = output->GetSize().GetWidth();
    RConfig::SetMwScrollbarEnable(0);
    mw->run_pending_settings_work();
    EXPECT_EQ(with_bar + mw->main_output->get_scrollbar_width(), output->GetSize().GetWidth());

    // URL clicks follow their setting in every text window.
    RConfig::SetUrlHotlinking(0);
    EXPECT_EQ(0, output->url_hotlinking);
    EXPECT_EQ(0, channel->url_hotlinking);
    RConfig::SetUrlHotlinking(1);
    EXPECT_EQ(1, output->url_hotlinking);
    EXPECT_EQ(1, channel->url_hotlinking);

    // Group display off: a group tag leaves the display hidden; on, it shows.
    RConfig::SetGroupStatusDisplay(0);
    mw->process_tagged_data("group", "10 20 30 40 50 60 Bob\n");
    EXPECT_FALSE(mw->group_display->IsShown());
    RConfig::SetGroupStatusDisplay(1);
    mw->process_tagged_data("group", "10 20 30 40 50 60 Bob\n");
    EXPECT_TRUE(mw->group_display->IsShown());

    // The bars fill from the other end when inverted.
    mw->group_display->set_size(0, 0, 160, mw->group_display->GetSize().y);
    RConfig::SetGroupStatusInvertedBars(0);
    const std::string plain = drawn_group();
    RConfig::SetGroupStatusInvertedBars(1);
    EXPECT_TRUE(plain != drawn_group()); // (no dump of the pixels)
    RConfig::SetGroupStatusInvertedBars(0);
    EXPECT_TRUE(plain == drawn_group());
}

TEST_F(SettingsApplied, AButtonClickAndAFailedWalkSoundOnTheMixer) {
    audio_enabled = 1; // keep the sources on the active list to count them
    mixer_purge();
    vond_fkey_button *key = mw->fkey_buttons->button(1);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(key);
    key->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(1, mixer_active_count());
    mw->automap->renderer->walk_failed("3");
    EXPECT_EQ(2, mixer_active_count());
    audio_enabled = 0;
    mixer_purge();
}

} // namespace
