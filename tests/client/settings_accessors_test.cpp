// The settings accessors on the real main window under the test's X display:
// the settings table drives every setter through its stored value, its menu
// item, its panel and the settings report; radio groups show what is drawn;
// login and reset to defaults bring every item and the palette in step; the
// "rclstatus" line is exact and goes out once per tick, only while playing.
// Time passes only through the window's own tick, called by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/menu.h>

#include "client/client_fonts.h"
#include "client/main_window.h"
#include "client/main_window_input.h"
#include "client/rconfig.h"
#include "client/settings_table.h"
#include "display/ansi_palette.h"
#include "display/colour_themes.h"
#include "display/input_line_host.h"
#include "display/direction_buttons.h"
#include "display/glyph_font.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/fkey_manager.h"
#include "display/group_display.h"
#include "display/hint_buttons.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "display/sky_display.h"
#include "net/main_loop.h"
#include "net/server_socket.h"
#include "runtime/config_directory.h"
#include "runtime/fixed_string.h"
#include "runtime/time_util.h"
#include "tests/client/drawn_text_rows.h"
#include "tests/client/offline_host.h"
#include "tests/client/test_game_server.h"
#include "tests/client/window_test_support.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/stepping_clock.h"
#include "tests/support/test_files.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Adds a checkable item for every id the settings use that the menu bar does
// not have yet (each radio group in a menu of its own), so that the real
// items are used once the menus exist.
void add_missing_setting_items(wxMenuBar *bar) {
    wxMenu *checks = new wxMenu();
    auto missing = [&](int id) { return !bar->FindItem(id); };
    for (int i = 0; i < settings_table_size; i++) {
        const setting_entry &entry = settings_table[i];
        if (entry.kind == setting_check && missing(entry.menu_id))
            checks->AppendCheckItem(entry.menu_id, entry.name);
        if (entry.kind == setting_radio) {
            wxMenu *group = new wxMenu();
            for (int r = 0; r < entry.radio_count; r++)
                if (missing(entry.radio[r].menu_id))
                    group->AppendRadioItem(entry.radio[r].menu_id, "v");
            if (group->GetMenuItemCount())
                bar->Append(group, entry.name);
            else
                delete group;
        }
    }
    if (missing(menu_id_system_audio)) checks->AppendCheckItem(menu_id_system_audio, "sound");
    for (int id = menu_id_map_size_first; id <= menu_id_map_size_last; id++)
        if (missing(id)) checks->Append(id, "size");
    bar->Append(checks, "checks");
    wxMenu *colours = new wxMenu();
    for (int id = 61; id <= 64; id++)
        if (missing(id)) colours->AppendRadioItem(id, "c");
    bar->Append(colours, "colours");
}

class SettingsInWindow : public testing::Test {
  protected:
    SettingsInWindow() {
        set_system_audio(0);
        if (!text_font) create_client_fonts();
    }
    ~SettingsInWindow() override {
        if (mw) {
            mw->Destroy();
            wxTheApp->ProcessIdle();
        }
        pump_until([] { return vond_server_socket::world_count() == 0; }, 3000);
        rconfig_reset_all();
        set_system_audio(1);
        for (const char *name : {"QUELLMOOR_HOST", "QUELLMOOR_PORT", "QUELLMOOR_PASSWORD"})
            unsetenv(name);
    }
    void open_window() {
        mw = new vond_mw("Quellmoor", wxDefaultPosition, wxSize(984, 728));
        add_missing_setting_items(mw->GetMenuBar());
    }
    void open_offline_window() {
        set_offline_host();
        open_window();
    }
    void tick() {
        wxTimerEvent event(*mw->main_timer);
        mw->OnTimer(event);
    }
    // The tick's settings work alone (offline windows: no connection
    // attempt runs between the steps).
    void settle() { mw->run_pending_settings_work(); }
    bool tick_until(const std::function<bool()> &done, int ms = hang_limit_ms) {
        return tick_window_until(mw, done, ms, toolkit_events::none);
    }
    // Every check and radio item of the table agrees with the stored value.
    void expect_items_follow_the_record() {
        for (int i = 0; i < settings_table_size; i++) {
            const setting_entry &entry = settings_table[i];
            if (entry.kind == setting_check) {
                EXPECT_EQ(is_menu_item_checked(entry.menu_id), entry.get() != 0) << entry.name;
            }
            if (entry.kind == setting_radio) {
                EXPECT_TRUE(is_menu_item_checked(setting_menu_item(entry, entry.get())))
                    << entry.name;
            }
        }
    }
    // Every check item flipped against its value and every radio group on
    // another item.
    void put_every_item_out_of_step() {
        for (int i = 0; i < settings_table_size; i++) {
            const setting_entry &entry = settings_table[i];
            if (entry.kind == setting_check) set_menu_item_checked(entry.menu_id, !entry.get());
            if (entry.kind == setting_radio) {
                const int shown = setting_menu_item(entry, entry.get());
                for (int r = 0; r < entry.radio_count; r++)
                    if (entry.radio[r].menu_id != shown) {
                        set_menu_item_checked(entry.radio[r].menu_id, 1);
                        break;
                    }
            }
        }
        set_menu_item_checked(64, 1);
    }
    size_t report_count(const test_game_server &server) const {
        const std::string record = server.record();
        size_t count = 0;
        for (size_t at = record.find("C:rclstatus "); at != std::string::npos;
             at = record.find("C:rclstatus ", at + 1))
            count++;
        return count;
    }

    vond_mw *mw = nullptr;
};

// Whether the panel a setting switches is shown, for the settings that have
// one; -1 for the others.
int panel_shown(vond_mw &mw, const setting_entry &entry) {
    const std::pair<int32_t RConfig::*, std::function<int()>> panels[] = {
        {&RConfig::direction_button_enable, [&] { return mw.direction_buttons->is_shown(); }},
        {&RConfig::hint_button_enable, [&] { return mw.hint_buttons->is_shown(); }},
        {&RConfig::fkey_button_display, [&] { return mw.fkey_buttons->is_shown(); }},
        {&RConfig::status_bar, [&] { return int(mw.status_bar->IsShown()); }},
        {&RConfig::sky_bar, [&] { return int(mw.status_bar->sky->IsShown()); }},
    };
    for (const auto &panel : panels)
        if (panel.first == entry.field) return panel.second();
    return -1;
}

TEST_F(SettingsInWindow, EverySetterStoresChecksShowsAndReports) {
    open_offline_window();
    mw->process_tagged_data("login", "Ayla");
    settle();
    ASSERT_EQ(mw->session_state, session_playing);
    for (int i = 0; i < settings_table_size; i++) {
        const setting_entry &entry = settings_table[i];
        SCOPED_TRACE(entry.name);
        // Every radio value in turn, or the flag flipped and back.
        std::vector<int> values;
        if (entry.kind == setting_radio) {
            // The stored value last, so that each step is a change.
            for (int r = 0; r < entry.radio_count; r++)
                if (entry.radio[r].value != entry.get()) values.push_back(entry.radio[r].value);
            values.push_back(entry.get());
        } else {
            values = {entry.get() ? 0 : 1, entry.get() ? 1 : 0};
        }
        for (int value : values) {
            mw->settings_dirty = 0;
            entry.set(value);
            EXPECT_EQ(entry.get(), value);
            EXPECT_EQ(current_config().*entry.field, value);
            if (entry.kind != setting_no_menu) {
                EXPECT_EQ(is_menu_item_checked(setting_menu_item(entry, value)) != 0,
                          entry.kind == setting_radio || value != 0);
            }
            EXPECT_EQ(mw->settings_dirty, entry.report_position ? 1 : 0);
            settle();
            EXPECT_EQ(mw->settings_dirty, 0); // the report went
            const int shown = panel_shown(*mw, entry);
            if (shown >= 0) {
                EXPECT_EQ(shown, value != 0);
            }
        }
    }
    // The stats bar is shown while any of its three flags is on.
    RConfig::SetHpbarEnable(0);
    RConfig::SetExpDisplay(0);
    RConfig::SetEnemyHpbarEnable(0);
    EXPECT_FALSE(mw->stats_bar->IsShown());
    RConfig::SetExpDisplay(1);
    EXPECT_TRUE(mw->stats_bar->IsShown());
    EXPECT_EQ(mw->stats_bar->show_exp, 1);
    EXPECT_EQ(mw->stats_bar->show_points, 0);
}

TEST_F(SettingsInWindow, OfflineChangesStoreAndCheckButShowNoBar) {
    open_offline_window();
    RConfig::SetStatusBar(0);
    EXPECT_EQ(RConfig::GetStatusBar(), 0);
    EXPECT_FALSE(is_menu_item_checked(14));
    RConfig::SetStatusBar(1);
    EXPECT_TRUE(is_menu_item_checked(14));
    EXPECT_FALSE(mw->status_bar->IsShown()); // only while playing
    mw->process_tagged_data("login", "Ayla");
    EXPECT_TRUE(mw->status_bar->IsShown());
}

TEST_F(SettingsInWindow, UnchangedValuesOfChangeTestedSettingsDoNothing) {
    open_offline_window();
    settle();
    mw->settings_dirty = 0;
    RConfig::SetDirectionButtonEnable(RConfig::GetDirectionButtonEnable());
    RConfig::SetCurrentTheme(RConfig::GetCurrentTheme());
    EXPECT_EQ(mw->settings_dirty, 0);
    EXPECT_EQ(mw->layout_pending, 0);
    EXPECT_EQ(mw->theme_pending, 0);
    // Without the change test the setter always stores and reports.
    RConfig::SetCmdSeparator(RConfig::GetCmdSeparator());
    EXPECT_EQ(mw->settings_dirty, 1);
}

TEST_F(SettingsInWindow, RadioItemsShowWhatIsDrawn) {
    open_offline_window();
    const struct {
        void (*set)(int);
        int value;
        int item;
    } cases[] = {
        {RConfig::SetCurrentTheme, 2, 45},
        {RConfig::SetCurrentTheme, 5, 51},
        {RConfig::SetCurrentBackgroundTheme, 33, 42},
        {RConfig::SetThemeBgSetting, 9, 57},
        {RConfig::SetThemeBgSetting, 4, 59},
        {RConfig::SetGroupStatusDisplay, 3, 20},
        {RConfig::SetGroupStatusDisplay, 0, 19},
        {RConfig::SetCurrentLayout, 7, 7},
    };
    for (const auto &c : cases) {
        c.set(c.value);
        EXPECT_TRUE(is_menu_item_checked(c.item)) << c.value << " -> " << c.item;
    }
    EXPECT_FALSE(is_menu_item_checked(45)); // theme 5 left Red
    // Group display 0 hides it at once.
    EXPECT_FALSE(mw->group_display->IsShown());
}

TEST_F(SettingsInWindow, ResetToDefaultsAndLoginBringEveryItemAndThePaletteInStep) {
    open_offline_window();
    RConfig::SetFontColorsSetting(2);
    mw->sync_palette();
    EXPECT_EQ(current_ansi_palette, &vond_ansi_palettes[2]);
    for (int i = 0; i < settings_table_size; i++) {
        const setting_entry &entry = settings_table[i];
        if (entry.kind == setting_check) entry.set(!entry.get());
    }
    RConfig::SetCurrentTheme(90);
    put_every_item_out_of_step();

    RConfig::reset_to_defaults();
    EXPECT_EQ(RConfig::GetCurrentTheme(), 1);
    EXPECT_EQ(RConfig::GetFontColorsSetting(), 0);
    expect_items_follow_the_record();
    EXPECT_TRUE(is_menu_item_checked(61));
    EXPECT_EQ(current_ansi_palette, &vond_ansi_palettes[0]);
    settle();
    EXPECT_EQ(&current_button_theme(), &button_theme_for(1));

    put_every_item_out_of_step();
    mw->process_tagged_data("login", "Bob");
    expect_items_follow_the_record();
    EXPECT_TRUE(is_menu_item_checked(61));
}

// A configuration directory in a HOME of the test's own; the program's own
// fonts and the HOME come back when it goes.
struct home_of_its_own {
    home_of_its_own() {
        const char *old = getenv("HOME");
        saved = old ? old : "";
        char pattern[] = "/tmp/qm_login_font_XXXXXX";
        if (!mkdtemp(pattern)) return;
        made = pattern;
        setenv("HOME", pattern, 1);
        if (vond_client_set_up_config_directory("Quellmoor") == 1) path = made;
    }
    ~home_of_its_own() {
        text_font_size = 8;
        const auto normal = [](int points, wxFontFamily family) {
            return wxFont(points, family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
        };
        text_font->set_from_font(normal(8, client_text_font_family));
        ui_font_small->set_from_font(normal(6, client_ui_font_family));
        ui_font->set_from_font(normal(8, client_ui_font_family));
        setenv("HOME", saved.c_str(), 1);
        if (!made.empty() && system(("rm -rf '" + made + "'").c_str()) != 0) ADD_FAILURE() << made;
    }
    std::string saved;
    std::string made;
    std::string path;
};

// A login gives every text window the character's stored font: the main
// output is drawn in its glyphs on its line pitch, the input line uses it,
// and the character's file keeps it. A face this machine lacks is drawn in
// the program's own family at the stored size, and the file keeps the face.
TEST_F(SettingsInWindow, LoginDrawsTheTextInTheCharactersOwnFont) {
    home_of_its_own home;
    ASSERT_FALSE(home.path.empty());
    const std::string folder = home.path + "/.Quellmoor/char_configs/";
    const struct {
        const char *name;
        const char *font;
        int size;
        wxString drawn;
    } cases[] = {
        {"Ayla", "Monospace 20", 20, "Monospace 20"},
        {"Bren", "No Such Face Quellmoor 12", 12,
         wxFont(12, client_text_font_family, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL)
             .GetNativeFontInfoDesc()},
        {"Cato", "Monospace 11", 11, "Monospace 11"},
    };
    for (const auto &c : cases)
        write_test_file(folder + c.name + ".cfg",
                        std::string("<single_config>\n  <name>") + c.name + "</name>\n  <font>" +
                            c.font + "</font>\n  <font_size>" + std::to_string(c.size) +
                            "</font_size>\n</single_config>\n");
    open_offline_window();
    mw->Show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mw->process_tagged_data("login", c.name);
        settle();
        const int line_height = toolkit_text_extent(c.drawn, "f").y;
        EXPECT_TRUE(output_drawn_in(mw->main_output, c.drawn, line_height));
        wxCoord width = 0, height = 0;
        mw->input_window->line_edit.GetTextExtent("H", &width, &height);
        EXPECT_EQ(wxSize(width, height), toolkit_text_extent(c.drawn, "H"));
        ASSERT_EQ(current_config().save_file(), 1);
        const std::string file = read_file(folder + c.name + ".cfg");
        EXPECT_NE(file.find(std::string("<font>") + c.font + "</font>"), std::string::npos) << file;
        EXPECT_NE(file.find("<font_size>" + std::to_string(c.size) + "</font_size>"),
                  std::string::npos)
            << file;
    }
}

TEST_F(SettingsInWindow, WithoutARecordGettersGiveZeroAndSettersDoNothing) {
    open_offline_window();
    RConfig *saved = system_config().current_char_cfg;
    system_config().current_char_cfg = nullptr;
    mw->settings_dirty = 0;
    for (int i = 0; i < settings_table_size; i++) {
        settings_table[i].set(7);
        EXPECT_EQ(settings_table[i].get(), 0) << settings_table[i].name;
    }
    EXPECT_EQ(mw->settings_dirty, 0);
    EXPECT_STREQ(RConfig::GetFont(), "junk");
    popup_window_info info = RConfig::GetPopupWindowGeometry("who");
    EXPECT_STREQ(info.name, "who");
    EXPECT_EQ(info.x, 48);
    EXPECT_EQ(info.y, 48);
    system_config().current_char_cfg = saved;
    for (int i = 0; i < settings_table_size; i++)
        EXPECT_NE(saved->*settings_table[i].field, 7) << settings_table[i].name;

    info = RConfig::GetPopupWindowGeometry("who");
    EXPECT_EQ(info.x, 48);
    EXPECT_EQ(info.width, 0);
    info.width = 300;
    RConfig::SetPopupWindowGeometry(info);
    EXPECT_EQ(RConfig::GetPopupWindowGeometry("who").width, 300);
}

TEST_F(SettingsInWindow, KeyBindingTogglesGoThroughTheAccessors) {
    open_offline_window();
    const int before = RConfig::GetFkeyButtonDisplay();
    mw->settings_dirty = 0;
    // The input line's host, as the key bindings use it.
    mw->input_host->set_setting(input_fkey_button_display, !before);
    EXPECT_EQ(RConfig::GetFkeyButtonDisplay(), !before);
    EXPECT_EQ(is_menu_item_checked(13), !before);
    EXPECT_EQ(mw->settings_dirty, 1);
    settle();
    EXPECT_EQ(mw->fkey_buttons->is_shown(), !before);
}

// ALSA reads this configuration when the audio library starts: a default
// output that names no card, or the null device. Gone with the test.
struct alsa_default {
    explicit alsa_default(const std::string &text) {
        char name[] = "/tmp/qm_alsa_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            path = name;
            written = write(fd, text.data(), text.size()) == ssize_t(text.size());
            close(fd);
        }
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    ~alsa_default() {
        unsetenv("ALSA_CONFIG_PATH");
        unlink(path.c_str());
    }
    std::string path;
    bool written = false;
};

// One switch for sound: a start that fails turns it off again, with its log
// line and the item unchecked; a working device keeps it on.
TEST_F(SettingsInWindow, SoundSwitchFallsBackToOffWhenNoDeviceStarts) {
    alsa_default no_card("pcm.!default { type hw card 99 }\n");
    ASSERT_TRUE(no_card.written);
    debug_log_capture log(1);
    open_offline_window();
    set_menu_item_checked(menu_id_system_audio, 1);
    mw->settings_dirty = 0;
    RConfig::SetSystemAudio(1);
    EXPECT_EQ(RConfig::GetSystemAudio(), 0);
    EXPECT_FALSE(is_menu_item_checked(menu_id_system_audio));
    EXPECT_TRUE(log.contains("RConfig::SetSystemAudio() - unable to start audio.  Disabling.\n"));
    EXPECT_EQ(mw->settings_dirty, 1);
}

TEST_F(SettingsInWindow, SoundSwitchStartsAndStopsTheOutput) {
    alsa_default null_device("pcm.!default { type null }\n");
    ASSERT_TRUE(null_device.written);
    open_offline_window();
    RConfig::SetSystemAudio(1);
    EXPECT_EQ(RConfig::GetSystemAudio(), 1);
    EXPECT_TRUE(is_menu_item_checked(menu_id_system_audio));
    RConfig::SetSystemAudio(0);
    EXPECT_EQ(RConfig::GetSystemAudio(), 0);
    EXPECT_FALSE(is_menu_item_checked(menu_id_system_audio));
}

// Each menu item belongs to one setting and finds it again; each report
// place is taken once; names and fields are unique.
TEST(SettingsTable, ItemsAndReportPlacesAreUniqueAndFoundAgain) {
    std::map<int, std::string> items;
    std::map<int, std::string> places;
    for (int i = 0; i < settings_table_size; i++) {
        const setting_entry &entry = settings_table[i];
        EXPECT_EQ(find_setting(entry.name), &entry);
        EXPECT_EQ(find_setting_by_field(entry.field), &entry);
        std::vector<std::pair<int, int>> ids; // item, value
        if (entry.kind == setting_check) ids.push_back({entry.menu_id, 1});
        for (int r = 0; entry.kind == setting_radio && r < entry.radio_count; r++)
            ids.push_back({entry.radio[r].menu_id, entry.radio[r].value});
        for (const auto &id : ids) {
            EXPECT_TRUE(items.emplace(id.first, entry.name).second) << id.first;
            int value = -1;
            EXPECT_EQ(find_setting_by_menu_id(id.first, &value), &entry);
            EXPECT_EQ(value, id.second);
        }
        if (entry.report_position) {
            EXPECT_TRUE(places.emplace(entry.report_position, entry.name).second)
                << entry.report_position;
        }
    }
    for (int place = 2; place <= 19; place++)
        EXPECT_EQ(places.count(place), 1u) << place;
    for (int place = 21; place <= 23; place++)
        EXPECT_EQ(places.count(place), 1u) << place;
    EXPECT_EQ(find_setting("no_such_setting"), nullptr);
    EXPECT_EQ(find_setting_by_menu_id(1, nullptr), nullptr);
}

TEST(SettingsReport, TheLineHoldsTheFlagsAndTheThreeNumbers) {
    RConfig record;
    system_config().current_char_cfg = &record;
    const int saved_audio = system_config().system_audio_enable;
    const int saved_voting = system_config().voting_reminders;
    struct {
        std::function<void()> change;
        const char *line;
    } cases[] = {
        {[&] {
             for (int i = 0; i < settings_table_size; i++)
                 record.*settings_table[i].field = 0;
             system_config().system_audio_enable = 0;
             system_config().voting_reminders = 0;
         },
         "rclstatus 00000000000000000000  0  0  0"},
        {[&] {
             record.current_theme = 90;
             record.current_background_theme = 2;
             record.theme_bg_setting = 3;
         },
         "rclstatus 00000000000000000000 90  2  3"},
        {[&] {
             record.font_colors_setting = 7;
             record.group_status_display = 2;
             record.current_layout = 5;
             record.cmd_separator = 4;
             system_config().voting_reminders = 1;
         },
         "rclstatus 01000000000200000091 90  2  3"},
        {[&] {
             record.font_colors_setting = 3;
             record.colorflash_enable = 1;
             record.current_theme = 123;
             system_config().system_audio_enable = 1;
         },
         "rclstatus 11000000000200000131 123  2  3"},
    };
    vond_fixed_string line;
    for (const auto &c : cases) {
        c.change();
        build_settings_report(line);
        EXPECT_STREQ(line.text(), c.line);
    }
    system_config().current_char_cfg = nullptr;
    system_config().system_audio_enable = saved_audio;
    system_config().voting_reminders = saved_voting;
}

// A fresh character's line after login, on the wire; nothing before the
// login; three changes in one tick make one line.
TEST_F(SettingsInWindow, ReportGoesToTheServerOncePerTickWhilePlaying) {
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "expect look\n"
               "send ;slogin;Fresh\\n;elogin;Welcome.\\r\\n\n"
               "expect rclstatus\n"
               "expect done\n";
    trust_test_ca();
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    server.configure_client();
    // The loop's clock stands still: only the server ends the connect, and
    // the login waits for "look" however long the machine takes.
    still_clock still;
    open_window();
    ASSERT_TRUE(tick_until([&] { return server.record().find("C:_rClient") != std::string::npos; }))
        << server.record();
    // Connected, not playing: changes wait for the login.
    RConfig::SetDirectionButtonEnable(1);
    RConfig::SetDirectionButtonEnable(0);
    for (int i = 0; i < 5; i++)
        tick();
    EXPECT_EQ(mw->settings_dirty, 1);
    mw->send_command("look");
    ASSERT_TRUE(tick_until([&] { return report_count(server) == 1; })) << server.record();
    const std::string record = server.record();
    EXPECT_LT(record.find("C:look"), record.find("C:rclstatus"));
    EXPECT_TRUE(server.record_has("C:rclstatus 01011111111121101101  1  2  3")) << record;

    RConfig::SetStatusBar(0);
    RConfig::SetCurrentLayout(1);
    RConfig::SetCurrentTheme(90);
    tick();
    mw->send_command("done");
    ASSERT_TRUE(tick_until([&] { return server.record_has("C:done"); })) << server.record();
    EXPECT_EQ(report_count(server), 2u) << server.record();
    EXPECT_TRUE(server.record_has("C:rclstatus 01011011111111101101 90  2  3")) << server.record();
}

} // namespace
