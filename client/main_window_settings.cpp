// vond_mw's side of the settings: what a changed setting does to the windows,
// the work left for the next tick (one theme change, one layout, one
// settings report however many settings changed), the "rclstatus" report,
// and bringing every menu item, panel and the palette in step with the
// current record (start, login, reset to defaults). GUI thread only.
#include <cstdio>

#include "client/main_window.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "client/settings_application.h"
#include "client/settings_table.h"
#include "display/ansi_palette.h"
#include "display/automap_window.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"
#include "runtime/fixed_string.h"

namespace {

// One character of the report line for the setting at position.
char report_char(int position, int value) {
    // Positions 12 and 13 map 1 to '1' and 2 to '2', and any other value to '0'. Position 19 maps
    // 0 to 3 to that digit and any other value to '9'. Every other position gives '1' for nonzero
    // and '0' for zero.
    switch (position) {
    case 12: // group display
    case 13: // layout
        return value == 1 ? '1' : value == 2 ? '2' : '0';
    case 19: // font colours
        return value >= 0 && value <= 3 ? char('0' + value) : '9';
    default:
        return value ? '1' : '0';
    }
}

} // namespace

// Builds "rclstatus ", then 20 flag characters, then three numbers. The setting at position p goes
// to flags[p-1]. Position 1 is system audio and position 20 is voting reminders, both set
// directly. Table entries outside 2 to 19 are ignored.
void build_settings_report(vond_fixed_string &line) {
    char flags[21];
    for (int i = 0; i < 20; i++)
        flags[i] = '0';
    flags[20] = 0;
    flags[0] = RConfig::GetSystemAudio() ? '1' : '0';
    flags[19] = system_config().voting_reminders ? '1' : '0';
    for (int i = 0; i < settings_table_size; i++) {
        const setting_entry &entry = settings_table[i];
        // For example, an entry at position 13 with value 2 writes '2' into flags[12].
        if (entry.report_position >= 2 && entry.report_position <= 19)
            flags[entry.report_position - 1] = report_char(entry.report_position, entry.get());
    }
    char numbers[48];
    // Each number is space-padded to width two. Theme 3, background 12 and setting 0 give "  3 12
    // 0".
    snprintf(numbers, sizeof numbers, " %2d %2d %2d", RConfig::GetCurrentTheme(),
             RConfig::GetCurrentBackgroundTheme(), RConfig::GetThemeBgSetting());
    line.assign("rclstatus ");
    line.append(flags);
    line.append(numbers);
}

void vond_mw::send_settings_report() {
    // The flag is cleared before the command runs, so a change made while it runs sets the flag
    // again and is reported on a later tick.
    settings_dirty = 0;
    vond_fixed_string line;
    build_settings_report(line);
    process_command_line(line.text(), 0, command_from_client);
}

void vond_mw::request_layout() {
    // Only sets a flag, so many requests in one tick lead to a single do_layout in
    // run_pending_settings_work.
    layout_pending = 1;
}

void vond_mw::run_pending_settings_work() {
    // Logins received since the last tick: the window follows the last.
    if (session_parts) session_parts->tags.finish_login();
    if (theme_pending) {
        // theme_pending 2 asks for a rebuild, and any other nonzero value for a plain re-theme. A
        // pending layout is dropped because the theme change does its own.
        const int rebuild = theme_pending == 2;
        theme_pending = 0;
        // The re-theme lays out and repaints itself.
        layout_pending = 0;
        apply_theme(rebuild);
    }
    if (layout_pending) {
        layout_pending = 0;
        do_layout();
        Refresh(true);
    }
    // Outside play the dirty flag stays set, and the report goes out on the first tick while
    // playing.
    if (settings_dirty && session_state == session_playing) send_settings_report();
}

void vond_mw::setting_changed(const setting_entry &entry, int value) {
    settings_application->setting_changed(entry, value);
}

void vond_mw::apply_stats_bar_flags() {
    // The bar is shown only while playing and only if at least one of the three parts is on.
    // Otherwise it is just refreshed with the new flags.
    const int health = RConfig::GetHpbarEnable();
    const int exp = RConfig::GetExpDisplay();
    const int enemy = RConfig::GetEnemyHpbarEnable();
    if (!session_parts) return;
    stats_bar_panel &bar = *session_parts->panels.stats_bar;
    bar.values.show_points = health;
    bar.values.show_exp = exp;
    bar.values.show_enemy = enemy;
    if (session_state == session_playing)
        bar.show(health || exp || enemy);
    else
        bar.refresh();
}

void vond_mw::apply_scrollbar_setting() {
    if (main_output) main_output->force_update();
}

void vond_mw::apply_text_font() {
    settings_application->apply_text_font();
}

void vond_mw::layout_change() {
    place_automap();
    place_group_display();
    request_layout();
}

void vond_mw::set_automap_display(int flag) {
    RConfig::SetAutomapDisplay(flag);
    // The map-size items are enabled only while the automap is displayed.
    set_menu_item_checked(menu_id_automap_display, flag);
    for (int id = menu_id_map_size_first; id <= menu_id_map_size_last; id++)
        set_menu_item_enabled(id, flag);
    show_automap();
    request_layout();
}

void vond_mw::sync_theme_menus() {
    // Checks the radio item of each of the three theme fields that the table has. It then asks the
    // next tick for a full rebuild and marks the settings for a report.
    for (int32_t RConfig::*field : {&RConfig::current_theme, &RConfig::current_background_theme,
                                    &RConfig::theme_bg_setting}) {
        const setting_entry *entry = find_setting_by_field(field);
        if (entry) set_menu_item_checked(setting_menu_item(*entry, entry->get()), 1);
    }
    theme_pending = 2;
    settings_dirty = 1;
}

void vond_mw::sync_menus() {
    // Settings are pushed first, so the menu checks and panels below read the stored values.
    settings_application->push_settings();
    // Every check and radio item of the table, from the stored values.
    for (int i = 0; i < settings_table_size; i++) {
        const setting_entry &entry = settings_table[i];
        if (entry.kind == setting_check)
            set_menu_item_checked(entry.menu_id, entry.get() != 0);
        else if (entry.kind == setting_radio)
            set_menu_item_checked(setting_menu_item(entry, entry.get()), 1);
    }
    set_menu_item_checked(menu_id_system_audio, RConfig::GetSystemAudio());
    if (session_state == session_playing && session_parts) {
        session_parts->panels.status_bar->show(RConfig::GetStatusBar());
        session_parts->panels.status_bar->show_sky(RConfig::GetSkyBar());
    }
    apply_stats_bar_flags();
    // The group display is only hidden here when the setting is off; nothing here shows it.
    if (group_display && !RConfig::GetGroupStatusDisplay()) group_display->Hide();
    // The map is resized only when its cell size differs from the setting.
    if (automap && automap->renderer->cell_size != RConfig::GetAutomapSize())
        automap->set_map_size(RConfig::GetAutomapSize());
    for (int id = menu_id_map_size_first; id <= menu_id_map_size_last; id++)
        set_menu_item_enabled(id, RConfig::GetAutomapDisplay());
    apply_scrollbar_setting();
    layout_change();
    settings_dirty = 1;
}

void vond_mw::sync_palette() {
    const int setting = RConfig::GetFontColorsSetting();
    set_menu_item_checked(font_colors_menu_item(setting), 1);
    select_ansi_palette(setting);
    // The main output is redrawn so that the text already shown takes the new palette.
    if (main_output) main_output->refresh_display();
}

void vond_mw::sync_all_settings() {
    // The menus are synced first, then the theme, which schedules the rebuild for the next tick,
    // then the palette.
    sync_menus();
    sync_theme_menus();
    sync_palette();
}
