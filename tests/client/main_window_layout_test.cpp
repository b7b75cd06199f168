// The main window's layout on the real window under the test's X display: a
// table of layouts, panel switches and client sizes (a roomy one, one too
// narrow for the side columns) against the rectangles of the real child
// windows; the slots of the popup bar and the channel window; a 0 by 0 size
// laid out with the last real one; one layout per tick however many settings
// changed; the map's size on the X server, in its frame and docked again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/automap_window.h"
#include "display/bitmap.h"
#include "display/command_origin.h"
#include "display/direction_buttons.h"
#include "display/fkey_manager.h"
#include "display/group_display.h"
#include "display/hint_buttons.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/panel_manager.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "display/text_control.h"
#include "tests/client/offline_host.h"
#include "tests/client/window_test_support.h"
#include "tests/client/x11_screen_capture.h"
#include "tests/client/x11_test_window.h"
#include "tests/client/x11_window_image.h"
#include "tests/support/private_x_server.h"

namespace {

// A panel manager that only remembers where it was put.
class slot_panel : public vond_panel_manager {
  public:
    explicit slot_panel(wxWindow *parent) : vond_panel_manager(parent) {}
    void show(bool) override {}
    void layout() override { layouts++; }
    void rebuild_images() override {}
    wxRect rect() const { return wxRect(x, y, width, height); }
    int layouts = 0;
};

class MainWindowLayout : public testing::Test {
  protected:
    MainWindowLayout() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
        set_offline_host();
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
    }
    ~MainWindowLayout() override {
        mw->popup_bar = nullptr;
        mw->channel_bar = nullptr;
        mw->Destroy();
        wxTheApp->ProcessIdle();
        rconfig_reset_all();
        set_system_audio(1);
        unsetenv("QUELLMOOR_HOST");
    }
    // Every panel switch off, the map docked and off at cell size 9,
    // layout 0.
    void all_off() {
        RConfig &c = current_config();
        c.automap_size = 9;
        c.direction_button_enable = c.hint_button_enable = c.fkey_button_display = 0;
        c.popup_display = c.status_bar = c.hpbar_enable = c.exp_display = 0;
        c.enemy_hpbar_enable = c.group_status_display = c.automap_display = 0;
        c.channel_window_enable = 0;
        c.automap_docked = 1;
        c.current_layout = 0;
        c.input_height = 48;
    }
    // The client size w by h, the map and group display placed for the
    // settings, then one layout.
    void lay_out(int w, int h) {
        mw->SetClientSize(w, h);
        int cw = 0, ch = 0;
        mw->GetClientSize(&cw, &ch);
        ASSERT_EQ(cw, w);
        ASSERT_EQ(ch, h);
        mw->last_client_width = w;
        mw->last_client_height = h;
        mw->place_automap();
        mw->place_group_display();
        mw->do_layout();
    }

    vond_mw *mw = nullptr;
};

const int map_width_at_9 = 167;
const int map_height_at_9 = 188;

struct layout_case {
    const char *name;
    std::function<void(RConfig &)> settings;
    int width, height;
    // Expected rectangles; a zero-sized one is not checked (panel off).
    wxRect main, input;
    wxRect directions = wxRect(), hints = wxRect(), fkeys = wxRect(), group = wxRect(),
           map = wxRect();
};

TEST_F(MainWindowLayout, ChildRectanglesFollowLayoutPanelsAndSize) {
    all_off();
    lay_out(984, 728);
    // The map at cell size 9: a 165 pixel drawing area in a frame, under a
    // 20 pixel title bar.
    const int c = map_width_at_9;
    const int d = map_height_at_9;
    const int g = mw->group_display->get_desired_height();
    const wxRect none;
    const std::vector<layout_case> cases = {
        {"embedded, nothing on", [](RConfig &) {}, 984, 728, {0, 0, 984, 680}, {0, 680, 984, 48}},
        {"embedded, the right column and the F-key bar",
         [](RConfig &r) {
             r.direction_button_enable = r.hint_button_enable = r.fkey_button_display = 1;
         },
         984,
         728,
         {0, 0, 883, 634},
         {0, 634, 883, 48},
         {885, 2, 97, 130},
         {885, 134, 97, 594},
         {0, 682, 358, 46}},
        {"embedded, hints without the pad start at the top",
         [](RConfig &r) { r.hint_button_enable = 1; },
         984,
         728,
         {0, 0, 883, 680},
         {0, 680, 883, 48},
         none,
         {885, 2, 97, 726}},
        {"embedded, the docked map takes no column",
         [](RConfig &r) { r.automap_display = r.group_status_display = 1; },
         984,
         728,
         {0, 0, 984, 680},
         {0, 680, 984, 48}},
        {"left top, map and group display",
         [](RConfig &r) { r.current_layout = 1, r.automap_display = r.group_status_display = 1; },
         984,
         728,
         {c + 4, 0, 984 - c - 4, 680},
         {c + 4, 680, 984 - c - 4, 48},
         none,
         none,
         none,
         {2, d + 12, c, g},
         {2, 2, c, d}},
        {"left top, group display alone",
         [](RConfig &r) { r.current_layout = 1, r.group_status_display = 1; },
         984,
         728,
         {164, 0, 820, 680},
         {164, 680, 820, 48},
         none,
         none,
         none,
         {2, 2, 160, g}},
        {"left bottom, group display over the F-key bar",
         [](RConfig &r) {
             r.current_layout = 2, r.group_status_display = r.fkey_button_display = 1;
         },
         984,
         728,
         {164, 0, 820, 634},
         {164, 634, 820, 48},
         none,
         none,
         {164, 682, 358, 46},
         {2, 680 - g, 160, g}},
        {"left bottom, group display alone",
         [](RConfig &r) { r.current_layout = 2, r.group_status_display = 1; },
         984,
         728,
         {164, 0, 820, 680},
         {164, 680, 820, 48},
         none,
         none,
         none,
         {2, 726 - g, 160, g}},
        {"left bottom, map under the group display",
         [](RConfig &r) {
             r.current_layout = 2, r.automap_display = r.group_status_display = 1;
             r.hint_button_enable = 1;
         },
         984,
         728,
         {c + 4, 0, 883 - c - 4, 680},
         {c + 4, 680, 883 - c - 4, 48},
         none,
         {885, 2, 97, 726},
         none,
         {2, 728 - d - 12 - g, c, g},
         {2, 728 - 2 - d, c, d}},
        {"left bottom, everything off: no left column",
         [](RConfig &r) { r.current_layout = 2; },
         984,
         728,
         {0, 0, 984, 680},
         {0, 680, 984, 48}},
        {"a taller input line",
         [](RConfig &r) { r.input_height = 100; },
         984,
         728,
         {0, 0, 984, 628},
         {0, 628, 984, 100}},
        {"too narrow and too low: 1 pixel, never negative",
         [](RConfig &r) {
             r.current_layout = 2, r.group_status_display = 1;
             r.hint_button_enable = r.fkey_button_display = 1;
         },
         120,
         90,
         {164, 0, 1, 1},
         {164, -4, 1, 48},
         none,
         {21, 2, 97, 88},
         {164, 44, 358, 46}},
    };
    for (const layout_case &t : cases) {
        SCOPED_TRACE(t.name);
        all_off();
        t.settings(current_config());
        lay_out(t.width, t.height);
        EXPECT_EQ(mw->main_output->GetRect(), t.main);
        EXPECT_EQ(mw->input_window->GetRect(), t.input);
        EXPECT_EQ(mw->direction_buttons->is_shown(), !t.directions.IsEmpty());
        EXPECT_EQ(mw->hint_buttons->is_shown(), !t.hints.IsEmpty());
        EXPECT_EQ(mw->fkey_buttons->is_shown(), !t.fkeys.IsEmpty());
        const vond_panel_manager *panels[] = {mw->direction_buttons, mw->hint_buttons,
                                              mw->fkey_buttons};
        const wxRect *expected[] = {&t.directions, &t.hints, &t.fkeys};
        for (int i = 0; i < 3; i++)
            if (!expected[i]->IsEmpty()) {
                const vond_panel_manager &p = *panels[i];
                EXPECT_EQ(wxRect(p.x, p.y, p.width, p.height), *expected[i]) << i;
            }
        if (!t.group.IsEmpty()) {
            EXPECT_EQ(mw->group_display->GetParent(), mw);
            EXPECT_EQ(mw->group_display->GetRect(), t.group);
        }
        if (!t.map.IsEmpty()) {
            EXPECT_EQ(mw->automap->GetParent(), mw);
            EXPECT_TRUE(mw->automap->IsShown());
            EXPECT_EQ(mw->automap->GetRect(), t.map);
        }
    }
}

TEST_F(MainWindowLayout, EmbeddedLayoutHandsMapAndGroupToTheTextArea) {
    all_off();
    RConfig &r = current_config();
    r.automap_display = r.group_status_display = 1;
    lay_out(984, 728);
    EXPECT_EQ(mw->automap->GetParent(), mw->main_output->textctrl);
    EXPECT_EQ(mw->group_display->GetParent(), mw->main_output->textctrl);
    EXPECT_EQ(mw->main_output->docked_automap, mw->automap);
    EXPECT_EQ(mw->main_output->docked_group, mw->group_display);
    EXPECT_EQ(mw->group_display->placement, 2);
    EXPECT_EQ(mw->main_output->GetRect().x, 0);

    // Switching to a side layout takes them back into the window.
    RConfig::SetCurrentLayout(1);
    mw->run_pending_settings_work();
    EXPECT_EQ(mw->automap->GetParent(), mw);
    EXPECT_EQ(mw->group_display->placement, 1);
    EXPECT_EQ(mw->main_output->docked_automap, nullptr);
    EXPECT_EQ(mw->main_output->GetRect().x, map_width_at_9 + 4);

    // Undocked: the map lives in its frame, fitted to it, and the column
    // narrows to the group display's.
    RConfig::SetAutomapDocked(0);
    mw->place_automap();
    mw->run_pending_settings_work();
    mw->do_layout();
    EXPECT_EQ(mw->automap->GetParent(), mw->automap_frame);
    EXPECT_TRUE(mw->automap_frame->IsShown());
    EXPECT_EQ(mw->automap->GetRect(), wxRect(0, 0, map_width_at_9, map_height_at_9));
    EXPECT_EQ(mw->main_output->GetRect().x, 164);
    mw->set_automap_display(0);
    EXPECT_FALSE(mw->automap_frame->IsShown());
}

// Reading the screen back needs an X server where no other test's window
// can cover the map: these run in a child on one of their own.
TEST(private_x_server, main_window_layout_screen_tests) {
    EXPECT_TRUE(run_on_private_x("main_window_layout_x11_private.*"));
}

class main_window_layout_x11_private : public MainWindowLayout {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X"))
            GTEST_SKIP() << "runs inside private_x_server.main_window_layout_screen_tests";
    }
};

// What the X server shows: the floating frame's window has the map's size,
// and the map docked again is as wide as before, in the side column and in
// the main output's corner.
TEST_F(main_window_layout_x11_private, MapKeepsItsSizeUndockedAndDockedAgain) {
    mw->Show();
    mw->process_tagged_data("login", "Ayla");
    RConfig &r = current_config();
    for (int layout : {1, 0}) {
        SCOPED_TRACE(layout);
        all_off();
        r.current_layout = layout;
        r.automap_display = 1;
        lay_out(984, 728);

        mw->toggle_docked_map();
        ASSERT_FALSE(RConfig::GetAutomapDocked());
        x11_window_info frame;
        EXPECT_TRUE(tick_window_until(mw,
                                      [&] {
                                          frame = x11_wait_for_window(getpid(), "Quellmoor Map", 0);
                                          return frame.id && frame.width == map_width_at_9 &&
                                                 frame.height == map_height_at_9;
                                      }))
            << frame.width << " x " << frame.height;

        mw->toggle_docked_map();
        ASSERT_TRUE(RConfig::GetAutomapDocked());
        // A row of the title bar: the frame line at both ends, black between.
        std::string row;
        EXPECT_TRUE(tick_window_until(mw, [&] {
            const wxPoint at = mw->automap->GetScreenPosition();
            x11_image image = x11_screen_pixels(at.x, at.y + 5, map_width_at_9 + 1, 1);
            if (image.pixels.empty()) return false;
            const uint32_t frame_colour = image.at(0, 0);
            int black = 0;
            for (int x = 1; x < map_width_at_9 - 1; x++)
                black += image.at(x, 0) == 0;
            row = std::to_string(frame_colour) + " " + std::to_string(black) + " " +
                  std::to_string(image.at(map_width_at_9 - 1, 0));
            return frame_colour != 0 && black == map_width_at_9 - 2 &&
                   image.at(map_width_at_9 - 1, 0) == frame_colour;
        })) << row;
    }
}

// How far above the window's bottom edge the X server shows the input line:
// the first row from the top where the frame the input window draws (its top
// and bottom rows and left columns, width by height) appears in the pixels
// of top-level window id; -1 when it shows nowhere.
int input_line_above_bottom(unsigned long id, vond_input_window &input, int width, int height) {
    const screen_image shown = x11_capture_window(id, getenv("DISPLAY"));
    if (shown.width < width || shown.height < height || shown.cut_off) return -1;
    vond_bitmap frame(width, height);
    input.render(frame);
    auto same = [&](int x, int y, int top) {
        const uint8_t *p = frame.pixel_at(x, y);
        return shown.at(x, top + y) == screen_rgb{p[0], p[1], p[2]};
    };
    for (int top = 0; top + height <= shown.height; top++) {
        bool found = true;
        for (int x = 0; x < width && found; x++)
            found = same(x, 0, top) && same(x, height - 1, top);
        for (int y = 1; y < height - 1 && found; y++)
            found = same(0, y, top) && same(1, y, top);
        if (found) return shown.height - top;
    }
    return -1;
}

// The status bar and the stats bar show only while playing, but keep their
// room whenever they are switched on: the X server shows the input line at
// the same place offline, playing and after //disconnect (the F-key bar,
// the status bar and the input line below its top edge).
TEST_F(main_window_layout_x11_private, InputLineKeepsItsPlaceOfflineAndPlaying) {
    all_off();
    RConfig &r = current_config();
    r.fkey_button_display = r.status_bar = 1;
    r.hpbar_enable = r.exp_display = r.enemy_hpbar_enable = 1;
    lay_out(984, 728);
    mw->Show();
    unsigned long id = 0;
    ASSERT_TRUE(tick_window_until(mw, [&] {
        id = x11_wait_for_window(getpid(), "Quellmoor", 0).id;
        return id != 0;
    }));
    const int expected = 46 + 21 + 48;
    int above = -1;
    auto input_line_settles = [&] {
        return tick_window_until(mw, [&] {
            above = input_line_above_bottom(id, *mw->input_window, 984, 48);
            return above == expected;
        });
    };
    EXPECT_FALSE(mw->status_bar->IsShown());
    EXPECT_TRUE(input_line_settles()) << "offline: " << above;

    mw->process_tagged_data("login", "Ayla");
    ASSERT_TRUE(mw->status_bar->IsShown());
    ASSERT_TRUE(mw->stats_bar->IsShown());
    EXPECT_TRUE(input_line_settles()) << "playing: " << above;
    EXPECT_EQ(mw->stats_bar->GetRect(), wxRect(0, 728 - expected - 42, 984, 42));

    mw->process_command_line("//disconnect", 1, command_typed);
    ASSERT_NE(mw->session_state, session_playing);
    EXPECT_FALSE(mw->status_bar->IsShown());
    EXPECT_TRUE(input_line_settles()) << "after //disconnect: " << above;
}

TEST_F(MainWindowLayout, BarsChannelAndPopupSlotsWhilePlaying) {
    slot_panel popups(mw), channel(mw);
    mw->popup_bar = &popups;
    mw->channel_bar = &channel;
    all_off();
    RConfig &r = current_config();
    r.popup_display = 1;
    r.channel_window_enable = 1;
    r.channel_window_height = 25;
    lay_out(984, 728);
    // Offline: the channel window is hidden even when enabled; the popup bar
    // runs from the left edge to the right edge without the F-key bar.
    EXPECT_FALSE(channel.is_shown());
    EXPECT_TRUE(popups.is_shown());
    EXPECT_EQ(popups.rect(), wxRect(0, 682, 984, 46));
    EXPECT_EQ(mw->main_output->GetRect(), wxRect(0, 0, 984, 634));

    mw->process_tagged_data("login", "Ayla");
    all_off();
    r.popup_display = r.fkey_button_display = r.status_bar = 1;
    r.hpbar_enable = r.enemy_hpbar_enable = 1;
    r.channel_window_enable = 1;
    r.channel_window_height = 25;
    mw->sync_menus();
    mw->run_pending_settings_work();
    lay_out(984, 728);
    ASSERT_TRUE(mw->status_bar->IsShown());
    ASSERT_TRUE(mw->stats_bar->IsShown());
    EXPECT_EQ(popups.rect(), wxRect(358, 682, 626, 46));
    EXPECT_EQ(mw->status_bar->GetRect(), wxRect(0, 661, 984, 21));
    EXPECT_EQ(mw->input_window->GetRect(), wxRect(0, 613, 984, 48));
    EXPECT_EQ(mw->stats_bar->GetRect(), wxRect(0, 571, 984, 42));
    // 571 pixels above the stats bar: a quarter for the channel window.
    EXPECT_TRUE(channel.is_shown());
    EXPECT_EQ(channel.rect(), wxRect(0, 0, 984, 142));
    EXPECT_EQ(mw->main_output->GetRect(), wxRect(0, 142, 984, 429));

    // One bar row when the enemy bar is off.
    RConfig::SetEnemyHpbarEnable(0);
    mw->run_pending_settings_work();
    EXPECT_EQ(mw->stats_bar->GetRect(), wxRect(0, 592, 984, 21));
}

TEST_F(MainWindowLayout, ZeroSizeKeepsTheLastLayoutAndOneLayoutPerTick) {
    all_off();
    lay_out(640, 480);
    const wxRect before = mw->main_output->GetRect();
    // Minimised: the size event carries 0 by 0; the last real size is used.
    mw->last_client_width = 640;
    mw->last_client_height = 480;
    mw->SetClientSize(0, 0);
    int w = -1, h = -1;
    mw->GetClientSize(&w, &h);
    if (w == 0 && h == 0) {
        mw->do_layout();
        EXPECT_EQ(mw->main_output->GetRect(), before);
    }
    lay_out(640, 480);

    // A flood of switches: layouts wait for the tick, and the tick runs one.
    slot_panel popups(mw);
    mw->popup_bar = &popups;
    current_config().popup_display = 1;
    mw->do_layout();
    const int layouts = popups.layouts;
    for (int i = 0; i < 1000; i++)
        RConfig::SetHintButtonEnable(i & 1);
    EXPECT_EQ(popups.layouts, layouts);
    mw->run_pending_settings_work();
    EXPECT_EQ(popups.layouts, layouts + 1);
    mw->run_pending_settings_work();
    EXPECT_EQ(popups.layouts, layouts + 1);
}

} // namespace
