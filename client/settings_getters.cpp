// The settings' getters: plain reads of the current character's record, 0
// when there is none. Kept apart from the setters, which reach the window,
// so code without the toolkit (the fuzzers' session) can read settings.
#include "client/rconfig.h"

namespace {

// Every getter below reads one int32_t member of the current character's record through a pointer
// to member, so each differs only in the member it names. With current_char_cfg null, no member is
// read and 0 comes back.
int get_field(int32_t RConfig::*field) {
    const RConfig *record = system_config().current_char_cfg;
    return record ? record->*field : 0;
}

} // namespace

int RConfig::GetKeypadWalking() {
    return get_field(&RConfig::keypad_walking);
}
int RConfig::GetUrlHotlinking() {
    return get_field(&RConfig::url_hotlinking);
}
// push_settings reads compact mode and URL hotlinking once and passes both values to the main
// display, the channel window and the popup manager. All three therefore see the same pair.
int RConfig::GetCompactMode() {
    return get_field(&RConfig::compact_mode);
}
int RConfig::GetCmdPushthrough() {
    return get_field(&RConfig::cmd_pushthrough);
}
int RConfig::GetLocalEcho() {
    return get_field(&RConfig::local_echo);
}
int RConfig::GetCmdSeparator() {
    return get_field(&RConfig::cmd_separator);
}
int RConfig::GetButtonTooltips() {
    return get_field(&RConfig::button_tooltips);
}
int RConfig::GetDirectionButtonEnable() {
    return get_field(&RConfig::direction_button_enable);
}
int RConfig::GetHintButtonEnable() {
    return get_field(&RConfig::hint_button_enable);
}
int RConfig::GetFkeyButtonDisplay() {
    return get_field(&RConfig::fkey_button_display);
}
int RConfig::GetStatusBar() {
    return get_field(&RConfig::status_bar);
}
int RConfig::GetSkyBar() {
    return get_field(&RConfig::sky_bar);
}
int RConfig::GetExpDisplay() {
    return get_field(&RConfig::exp_display);
}
int RConfig::GetHpbarEnable() {
    return get_field(&RConfig::hpbar_enable);
}
int RConfig::GetEnemyHpbarEnable() {
    return get_field(&RConfig::enemy_hpbar_enable);
}
int RConfig::GetPopupDisplay() {
    return get_field(&RConfig::popup_display);
}
int RConfig::GetMwScrollbarEnable() {
    return get_field(&RConfig::mw_scrollbar_enable);
}
// The getter's name differs from its member: it reads locking_scrollback_enable.
int RConfig::GetLockingScrollback() {
    return get_field(&RConfig::locking_scrollback_enable);
}
// push_settings reads this once for both the main display and the group display. setting_changed
// compares entry.field with &RConfig::group_status_display to decide whether a 0 hides the group
// display.
int RConfig::GetGroupStatusDisplay() {
    return get_field(&RConfig::group_status_display);
}
int RConfig::GetGroupStatusInvertedBars() {
    return get_field(&RConfig::group_status_inverted_bars);
}
// push_settings passes this value to vond_group_display::set_layout.
int RConfig::GetCurrentLayout() {
    return get_field(&RConfig::current_layout);
}
int RConfig::GetCurrentTheme() {
    return get_field(&RConfig::current_theme);
}
int RConfig::GetCurrentBackgroundTheme() {
    return get_field(&RConfig::current_background_theme);
}
int RConfig::GetFontColorsSetting() {
    return get_field(&RConfig::font_colors_setting);
}
int RConfig::GetThemeBgSetting() {
    return get_field(&RConfig::theme_bg_setting);
}
int RConfig::GetAutomapDocked() {
    return get_field(&RConfig::automap_docked);
}
int RConfig::GetAutomapDisplay() {
    return get_field(&RConfig::automap_display);
}
int RConfig::GetAutomapSize() {
    return get_field(&RConfig::automap_size);
}
int RConfig::GetInputHeight() {
    return get_field(&RConfig::input_height);
}
int RConfig::GetChannelWindowEnable() {
    return get_field(&RConfig::channel_window_enable);
}
int RConfig::GetChannelWindowHeight() {
    return get_field(&RConfig::channel_window_height);
}
int RConfig::GetChannelWindowDupe() {
    return get_field(&RConfig::channel_window_dupe);
}
int RConfig::GetColorflashEnable() {
    return get_field(&RConfig::colorflash_enable);
}
// Before a record is loaded this returns 0, not a usable point size. GetButtonFontSize behaves the
// same way.
int RConfig::GetFontSize() {
    return get_field(&RConfig::font_size);
}
int RConfig::GetButtonFontSize() {
    return get_field(&RConfig::button_font_size);
}
