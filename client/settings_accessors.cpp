// The settings accessors and the settings table. Each setter stores the value
// in the current record and keeps the rest of the client in step: its menu
// item, the panels it switches (through the window's settings listener), the
// layout and the settings report, both of which run at most once per tick.
// GUI thread only.
#include <cstdlib>
#include <cstring>

#include <wx/menu.h>

#include "client/rconfig.h"
#include "client/settings_listener.h"
#include "client/settings_table.h"
#include "runtime/debug_log.h"
#include "sound/audio_output.h"

namespace {

// Set and read only through set_settings_listener and settings_listener. While it is null,
// apply_setting changes the record but tells no panel, and menu_item finds no menu bar.
vond_settings_listener *listener = nullptr;

// Takes the length from the array type itself, so adding an item to a group updates its entry's
// count without further edits.
template <size_t n> constexpr int radio_count(const setting_radio_item (&)[n]) {
    return int(n);
}

// The first item of each group is what values outside the group show: the
// layout and group display draw them as layout 0 and side by side, the themes
// as Blue, the background style as Maze2.
const setting_radio_item layout_items[] = {
    {0, menu_id_layout_embedded}, {1, menu_id_layout_left_top}, {2, menu_id_layout_left_bottom}};
// Order matters: horizontal, value 2, comes first, so it is the item checked for any value outside
// 0 to 2.
const setting_radio_item group_items[] = {{2, menu_id_group_display_horizontal},
                                          {0, menu_id_group_display_off},
                                          {1, menu_id_group_display_vertical}};
// The value order is not ascending. The fallback is Blue, value 1, not Yellow, value 0.
const setting_radio_item button_theme_items[] = {
    {1, menu_id_button_blue},   {2, menu_id_button_red},     {40, menu_id_button_brown},
    {0, menu_id_button_yellow}, {50, menu_id_button_ygreen}, {60, menu_id_button_green},
    {70, menu_id_button_cyan},  {80, menu_id_button_purple}, {90, menu_id_button_grey}};
const setting_radio_item background_theme_items[] = {
    {1, menu_id_background_blue},   {2, menu_id_background_red},     {40, menu_id_background_brown},
    {0, menu_id_background_yellow}, {50, menu_id_background_ygreen}, {60, menu_id_background_green},
    {70, menu_id_background_cyan},  {80, menu_id_background_purple}, {90, menu_id_background_grey}};
// Maze2, value 3, comes first and is what out-of-range values such as 9 check.
const setting_radio_item background_style_items[] = {
    {3, menu_id_style_maze2}, {0, menu_id_style_none},    {1, menu_id_style_solid},
    {2, menu_id_style_maze1}, {4, menu_id_style_bubbles}, {5, menu_id_style_maze3}};

// Every RConfig setter below funnels through here. Nothing happens without a current record or
// without a table entry for the field. Both the check and radio menu sync and the listener
// notification are skipped in those cases.
void apply_setting(int32_t RConfig::*field, int value) {
    RConfig *record = system_config().current_char_cfg;
    const setting_entry *entry = find_setting_by_field(field);
    if (!record || !entry) return;
    // Only entries with change_test skip an equal value. The others always rewrite the field and
    // resync their menu item, which reset_to_defaults relies on.
    if (entry->change_test && record->*field == value) return;
    record->*field = value;
    // A radio value outside its group checks the group's first item: a layout of 7 checks
    // menu_id_layout_embedded. A check item is on for any nonzero value, so 2 shows as checked.
    if (entry->kind == setting_radio)
        set_menu_item_checked(setting_menu_item(*entry, value), 1);
    else if (entry->kind == setting_check)
        set_menu_item_checked(entry->menu_id, value != 0);
    // The listener gets the raw value, not the one the menu shows.
    if (listener) listener->setting_changed(*entry, value);
}

// Yields null when there is no listener, no menu bar, or an id of 0 or below. Entries without a
// menu therefore fall through every menu helper harmlessly.
wxMenuItem *menu_item(int id) {
    wxMenuBar *bar = listener ? listener->menu_bar() : nullptr;
    return bar && id > 0 ? bar->FindItem(id) : nullptr;
}

} // namespace

void set_settings_listener(vond_settings_listener *new_listener) {
    listener = new_listener;
}

vond_settings_listener *settings_listener() {
    return listener;
}

// clang-format off
const setting_entry settings_table[] = {
    {"keypad_walking", &RConfig::keypad_walking, RConfig::GetKeypadWalking, RConfig::SetKeypadWalking, setting_check, menu_id_move_using_number_pad, nullptr, 0, 0, 0, effect_none},
    {"url_hotlinking", &RConfig::url_hotlinking, RConfig::GetUrlHotlinking, RConfig::SetUrlHotlinking, setting_check, menu_id_url_linking, nullptr, 0, 0, 0, effect_none},
    {"compact_mode", &RConfig::compact_mode, RConfig::GetCompactMode, RConfig::SetCompactMode, setting_check, menu_id_compact_font, nullptr, 0, 0, 0, effect_text_font},
    {"cmd_pushthrough", &RConfig::cmd_pushthrough, RConfig::GetCmdPushthrough, RConfig::SetCmdPushthrough, setting_check, menu_id_select_last_command, nullptr, 0, 0, 0, effect_none},
    {"local_echo", &RConfig::local_echo, RConfig::GetLocalEcho, RConfig::SetLocalEcho, setting_check, menu_id_local_echo, nullptr, 0, 0, 0, effect_none},
    {"cmd_separator", &RConfig::cmd_separator, RConfig::GetCmdSeparator, RConfig::SetCmdSeparator, setting_check, menu_id_command_separator, nullptr, 0, 0, 2, effect_none},
    {"button_tooltips", &RConfig::button_tooltips, RConfig::GetButtonTooltips, RConfig::SetButtonTooltips, setting_no_menu, 0, nullptr, 0, 0, 0, effect_none},
    {"direction_button_enable", &RConfig::direction_button_enable, RConfig::GetDirectionButtonEnable, RConfig::SetDirectionButtonEnable, setting_check, menu_id_direction_buttons, nullptr, 0, 1, 3, effect_layout},
    {"hint_button_enable", &RConfig::hint_button_enable, RConfig::GetHintButtonEnable, RConfig::SetHintButtonEnable, setting_check, menu_id_hint_buttons, nullptr, 0, 1, 4, effect_layout},
    {"fkey_button_display", &RConfig::fkey_button_display, RConfig::GetFkeyButtonDisplay, RConfig::SetFkeyButtonDisplay, setting_check, menu_id_function_key_buttons, nullptr, 0, 1, 5, effect_layout},
    {"status_bar", &RConfig::status_bar, RConfig::GetStatusBar, RConfig::SetStatusBar, setting_check, menu_id_status_bar, nullptr, 0, 1, 6, effect_status_bar},
    {"sky_bar", &RConfig::sky_bar, RConfig::GetSkyBar, RConfig::SetSkyBar, setting_check, menu_id_sky_bar, nullptr, 0, 1, 7, effect_sky},
    {"exp_display", &RConfig::exp_display, RConfig::GetExpDisplay, RConfig::SetExpDisplay, setting_check, menu_id_exp_bar, nullptr, 0, 1, 8, effect_stats_flag},
    {"hpbar_enable", &RConfig::hpbar_enable, RConfig::GetHpbarEnable, RConfig::SetHpbarEnable, setting_check, menu_id_hp_bar, nullptr, 0, 1, 9, effect_stats_flag},
    {"enemy_hpbar_enable", &RConfig::enemy_hpbar_enable, RConfig::GetEnemyHpbarEnable, RConfig::SetEnemyHpbarEnable, setting_check, menu_id_enemy_hp_bar, nullptr, 0, 1, 10, effect_stats_flag},
    {"popup_display", &RConfig::popup_display, RConfig::GetPopupDisplay, RConfig::SetPopupDisplay, setting_check, menu_id_popup_buttons, nullptr, 0, 1, 11, effect_layout},
    {"mw_scrollbar_enable", &RConfig::mw_scrollbar_enable, RConfig::GetMwScrollbarEnable, RConfig::SetMwScrollbarEnable, setting_check, menu_id_main_scrollbar, nullptr, 0, 1, 0, effect_scrollbar},
    {"locking_scrollback_enable", &RConfig::locking_scrollback_enable, RConfig::GetLockingScrollback, RConfig::SetLockingScrollback, setting_check, menu_id_locking_scrollback, nullptr, 0, 0, 0, effect_none},
    {"group_status_display", &RConfig::group_status_display, RConfig::GetGroupStatusDisplay, RConfig::SetGroupStatusDisplay, setting_radio, 0, group_items, radio_count(group_items), 1, 12, effect_group},
    {"group_status_inverted_bars", &RConfig::group_status_inverted_bars, RConfig::GetGroupStatusInvertedBars, RConfig::SetGroupStatusInvertedBars, setting_check, menu_id_group_bar_invert, nullptr, 0, 0, 0, effect_group},
    {"current_layout", &RConfig::current_layout, RConfig::GetCurrentLayout, RConfig::SetCurrentLayout, setting_radio, 0, layout_items, radio_count(layout_items), 1, 13, effect_current_layout},
    {"current_theme", &RConfig::current_theme, RConfig::GetCurrentTheme, RConfig::SetCurrentTheme, setting_radio, 0, button_theme_items, radio_count(button_theme_items), 1, 21, effect_button_theme},
    {"current_background_theme", &RConfig::current_background_theme, RConfig::GetCurrentBackgroundTheme, RConfig::SetCurrentBackgroundTheme, setting_radio, 0, background_theme_items, radio_count(background_theme_items), 1, 22, effect_background},
    {"font_colors_setting", &RConfig::font_colors_setting, RConfig::GetFontColorsSetting, RConfig::SetFontColorsSetting, setting_no_menu, 0, nullptr, 0, 0, 19, effect_none},
    {"theme_bg_setting", &RConfig::theme_bg_setting, RConfig::GetThemeBgSetting, RConfig::SetThemeBgSetting, setting_radio, 0, background_style_items, radio_count(background_style_items), 1, 23, effect_background},
    {"automap_docked", &RConfig::automap_docked, RConfig::GetAutomapDocked, RConfig::SetAutomapDocked, setting_check, menu_id_automap_docked, nullptr, 0, 0, 15, effect_none},
    {"automap_display", &RConfig::automap_display, RConfig::GetAutomapDisplay, RConfig::SetAutomapDisplay, setting_check, menu_id_automap_display, nullptr, 0, 0, 14, effect_none},
    {"automap_size", &RConfig::automap_size, RConfig::GetAutomapSize, RConfig::SetAutomapSize, setting_no_menu, 0, nullptr, 0, 0, 0, effect_none},
    {"input_height", &RConfig::input_height, RConfig::GetInputHeight, RConfig::SetInputHeight, setting_no_menu, 0, nullptr, 0, 0, 0, effect_none},
    {"channel_window_enable", &RConfig::channel_window_enable, RConfig::GetChannelWindowEnable, RConfig::SetChannelWindowEnable, setting_check, menu_id_tabbed_channel_window, nullptr, 0, 1, 16, effect_channel},
    {"channel_window_height", &RConfig::channel_window_height, RConfig::GetChannelWindowHeight, RConfig::SetChannelWindowHeight, setting_no_menu, 0, nullptr, 0, 0, 0, effect_none},
    {"channel_window_dupe", &RConfig::channel_window_dupe, RConfig::GetChannelWindowDupe, RConfig::SetChannelWindowDupe, setting_check, menu_id_duplicate_channel_sends, nullptr, 0, 0, 17, effect_none},
    {"colorflash_enable", &RConfig::colorflash_enable, RConfig::GetColorflashEnable, RConfig::SetColorflashEnable, setting_check, menu_id_color_flash_events, nullptr, 0, 0, 18, effect_none},
};
// clang-format on
const int settings_table_size = int(sizeof settings_table / sizeof settings_table[0]);

// Linear search with exact, case-sensitive strcmp. A null name returns null, and an unknown name
// also returns null.
const setting_entry *find_setting(const char *name) {
    if (!name) return nullptr;
    for (const setting_entry &entry : settings_table)
        if (!strcmp(entry.name, name)) return &entry;
    return nullptr;
}

// Compares member pointers. A field absent from the table returns null, which makes apply_setting
// a no-op for it.
const setting_entry *find_setting_by_field(int32_t RConfig::*field) {
    for (const setting_entry &entry : settings_table)
        if (entry.field == field) return &entry;
    return nullptr;
}

// Searches in table order, and the first match wins. value may be null.
const setting_entry *find_setting_by_menu_id(int id, int *value) {
    for (const setting_entry &entry : settings_table) {
        if (entry.kind == setting_check && entry.menu_id == id) {
            // A check item always reports 1, whatever its current state.
            if (value) *value = 1;
            return &entry;
        }
        // A radio item reports its own value, so menu_id_button_brown yields 40. setting_no_menu
        // entries match neither branch.
        for (int i = 0; entry.kind == setting_radio && i < entry.radio_count; i++)
            if (entry.radio[i].menu_id == id) {
                if (value) *value = entry.radio[i].value;
                return &entry;
            }
    }
    return nullptr;
}

// Returns the id to check for a value. 0 means no item.
int setting_menu_item(const setting_entry &entry, int value) {
    if (entry.kind == setting_check) return entry.menu_id;
    // setting_no_menu entries and radio groups without items have nothing to check.
    if (entry.kind != setting_radio || entry.radio_count == 0) return 0;
    for (int i = 0; i < entry.radio_count; i++)
        if (entry.radio[i].value == value) return entry.radio[i].menu_id;
    // The fallback for unmatched values: group display 5 gives menu_id_group_display_horizontal.
    return entry.radio[0].menu_id;
}

// Only 1, 2 and 3 are distinct choices. 0, negatives and anything larger show as the default item.
int font_colors_menu_item(int setting) {
    switch (setting) {
    case 1:
        return menu_id_font_colors_bright;
    case 2:
        return menu_id_font_colors_zmud;
    case 3:
        return menu_id_font_colors_gmud;
    default:
        return menu_id_font_colors_default;
    }
}

void set_menu_item_checked(int id, int on) {
    wxMenuItem *item = menu_item(id);
    // A non-checkable item is left alone rather than being checked.
    if (item && item->IsCheckable()) item->Check(on != 0);
}

// Unlike the check helper, this enables or disables any item that is found, checkable or not.
void set_menu_item_enabled(int id, int on) {
    if (wxMenuItem *item = menu_item(id)) item->Enable(on != 0);
}

// Reads 0 when the item is missing or cannot be checked, so a caller cannot tell those cases from
// "off".
int is_menu_item_checked(int id) {
    wxMenuItem *item = menu_item(id);
    return item && item->IsCheckable() && item->IsChecked();
}

// Each setter passes its own field to apply_setting. That field must have a row in settings_table,
// or the setter silently does nothing.
void RConfig::SetKeypadWalking(int value) {
    apply_setting(&RConfig::keypad_walking, value);
}
void RConfig::SetUrlHotlinking(int value) {
    apply_setting(&RConfig::url_hotlinking, value);
}
void RConfig::SetCompactMode(int value) {
    apply_setting(&RConfig::compact_mode, value);
}
void RConfig::SetCmdPushthrough(int value) {
    apply_setting(&RConfig::cmd_pushthrough, value);
}
void RConfig::SetLocalEcho(int value) {
    apply_setting(&RConfig::local_echo, value);
}
void RConfig::SetCmdSeparator(int value) {
    apply_setting(&RConfig::cmd_separator, value);
}
void RConfig::SetButtonTooltips(int value) {
    apply_setting(&RConfig::button_tooltips, value);
}
void RConfig::SetDirectionButtonEnable(int value) {
    apply_setting(&RConfig::direction_button_enable, value);
}
void RConfig::SetHintButtonEnable(int value) {
    apply_setting(&RConfig::hint_button_enable, value);
}
void RConfig::SetFkeyButtonDisplay(int value) {
    apply_setting(&RConfig::fkey_button_display, value);
}
void RConfig::SetStatusBar(int value) {
    apply_setting(&RConfig::status_bar, value);
}
void RConfig::SetSkyBar(int value) {
    apply_setting(&RConfig::sky_bar, value);
}
void RConfig::SetExpDisplay(int value) {
    apply_setting(&RConfig::exp_display, value);
}
void RConfig::SetHpbarEnable(int value) {
    apply_setting(&RConfig::hpbar_enable, value);
}
void RConfig::SetEnemyHpbarEnable(int value) {
    apply_setting(&RConfig::enemy_hpbar_enable, value);
}
void RConfig::SetPopupDisplay(int value) {
    apply_setting(&RConfig::popup_display, value);
}
void RConfig::SetMwScrollbarEnable(int value) {
    apply_setting(&RConfig::mw_scrollbar_enable, value);
}
void RConfig::SetLockingScrollback(int value) {
    apply_setting(&RConfig::locking_scrollback_enable, value);
}
void RConfig::SetGroupStatusDisplay(int value) {
    apply_setting(&RConfig::group_status_display, value);
}
void RConfig::SetGroupStatusInvertedBars(int value) {
    apply_setting(&RConfig::group_status_inverted_bars, value);
}
void RConfig::SetCurrentLayout(int value) {
    apply_setting(&RConfig::current_layout, value);
}
void RConfig::SetCurrentTheme(int value) {
    apply_setting(&RConfig::current_theme, value);
}
void RConfig::SetCurrentBackgroundTheme(int value) {
    apply_setting(&RConfig::current_background_theme, value);
}
void RConfig::SetFontColorsSetting(int value) {
    apply_setting(&RConfig::font_colors_setting, value);
}
void RConfig::SetThemeBgSetting(int value) {
    apply_setting(&RConfig::theme_bg_setting, value);
}
void RConfig::SetAutomapDocked(int value) {
    apply_setting(&RConfig::automap_docked, value);
}
void RConfig::SetAutomapDisplay(int value) {
    apply_setting(&RConfig::automap_display, value);
}
void RConfig::SetAutomapSize(int value) {
    apply_setting(&RConfig::automap_size, value);
}
void RConfig::SetInputHeight(int value) {
    apply_setting(&RConfig::input_height, value);
}
void RConfig::SetChannelWindowEnable(int value) {
    apply_setting(&RConfig::channel_window_enable, value);
}
void RConfig::SetChannelWindowHeight(int value) {
    apply_setting(&RConfig::channel_window_height, value);
}
void RConfig::SetChannelWindowDupe(int value) {
    apply_setting(&RConfig::channel_window_dupe, value);
}
void RConfig::SetColorflashEnable(int value) {
    apply_setting(&RConfig::colorflash_enable, value);
}

// Lives in the system config, not in a character record, so it works even when no character is
// loaded.
int RConfig::GetSystemAudio() {
    return system_config().system_audio_enable;
}

void RConfig::SetSystemAudio(int on) {
    // Any nonzero value is folded to 1, so SetSystemAudio(5) counts as unchanged when audio is
    // already on.
    on = on ? 1 : 0;
    if (on == system_config().system_audio_enable) return;
    // Stored before audio is started, so a failed start still passes through the "on" state first.
    set_system_audio(on);
    // Fires on every real change, including both halves of a failed start.
    if (listener) listener->settings_report_due();
    if (!on) {
        stop_audio();
    } else if (!start_audio()) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "RConfig::SetSystemAudio() - unable to start audio.  Disabling.\n");
        SetSystemAudio(0);
    }
    // Runs after any recursion, so the menu shows the final stored state, 0 after a failed start.
    set_menu_item_checked(menu_id_system_audio, system_config().system_audio_enable);
}

const char *RConfig::GetFont() {
    const RConfig *record = system_config().current_char_cfg;
    // Without a record this returns a fixed non-empty string. A record whose font is null gives an
    // empty string.
    return record ? (record->font ? record->font : "") : "junk";
}

const char *RConfig::GetButtonFont() {
    const RConfig *record = system_config().current_char_cfg;
    return record ? (record->button_font ? record->button_font : "") : "junk";
}

namespace {

// Shared by both font setters. The description and its point size are stored together, or neither
// is stored.
void store_font(char *RConfig::*description, int32_t RConfig::*size, const char *text, int points) {
    RConfig *record = system_config().current_char_cfg;
    if (!record) return;
    // Copies a null text as an empty string, so the record never holds a null after a successful
    // call.
    char *copy = strdup(text ? text : "");
    // The old description is freed only after the copy succeeds, so a failed strdup leaves both
    // the description and the size untouched.
    if (!copy) return;
    free(record->*description);
    record->*description = copy;
    record->*size = points;
}

} // namespace

void RConfig::SetFont(const char *description, int points) {
    store_font(&RConfig::font, &RConfig::font_size, description, points);
}

void RConfig::SetButtonFont(const char *description, int points) {
    store_font(&RConfig::button_font, &RConfig::button_font_size, description, points);
}

// Without a record, the default-constructed info comes back carrying only the requested name.
popup_window_info RConfig::GetPopupWindowGeometry(const char *popup_name) {
    const RConfig *record = system_config().current_char_cfg;
    if (record) return record->get_popup_geometry(popup_name);
    popup_window_info info;
    if (popup_name) {
        // A name longer than the buffer is cut to sizeof info.name - 1 bytes and then terminated.
        // A null name leaves the constructed name as it was.
        strncpy(info.name, popup_name, sizeof info.name - 1);
        info.name[sizeof info.name - 1] = 0;
    }
    return info;
}

void RConfig::SetPopupWindowGeometry(const popup_window_info &info) {
    // Without a current record the geometry is dropped.
    if (RConfig *record = system_config().current_char_cfg) record->set_popup_geometry(info);
}

// set_defaults writes the fields directly, bypassing every setter, so no menu item or panel hears
// about those changes yet.
void RConfig::reset_to_defaults() {
    RConfig *record = system_config().current_char_cfg;
    if (!record) return;
    record->set_defaults();
    // The setters without a change test, so that their items follow.
    SetCmdPushthrough(record->cmd_pushthrough);
    SetLocalEcho(record->local_echo);
    SetCmdSeparator(record->cmd_separator);
    SetKeypadWalking(record->keypad_walking);
    SetLockingScrollback(record->locking_scrollback_enable);
    SetUrlHotlinking(record->url_hotlinking);
    SetChannelWindowDupe(record->channel_window_dupe);
    SetColorflashEnable(record->colorflash_enable);
    // Everything else, the themes and the palette included, follows at once.
    if (listener) listener->sync_all_settings();
}
