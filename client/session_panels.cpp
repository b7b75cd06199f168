/*
 * Supplies the out-of-line parts of the session panel declarations: sorting the stats bar's
 * experience slots, binding a session's panel set to the thirteen panels it is built from, and
 * reading one character setting from the current record. The constructor keeps only the addresses
 * of the panels it is given, so those panels must outlive the set. current_record_setting maps
 * each setting enumerator to the matching static RConfig getter.
 */
#include "client/session_panels.h"

#include <algorithm>
#include <functional>

#include "client/rconfig.h"

void stats_bar_values::sort_exp_values() {
    // std::greater puts the largest value first, so {0, 5, 3, 0, ...} becomes {5, 3, 0, 0, ...}.
    // All eight slots take part, including the zeros that reset leaves.
    std::sort(exp, exp + 8, std::greater<int32_t>());
}

// Every parameter is a reference, so no slot can start out null. Each member pointer takes only an
// address and owns nothing.
session_panels::session_panels(text_display_panel &main_output, popup_panel &popups,
                               channel_panel &channel, automap_panel &automap, group_panel &group,
                               stats_bar_panel &stats_bar, status_bar_panel &status_bar,
                               hint_buttons_panel &hint_buttons, fkey_panel &fkeys,
                               direction_buttons_panel &directions, input_line_panel &input_line,
                               character_config_panel &config, main_window_panel &window)
    : main_output(&main_output), popups(&popups), channel(&channel), automap(&automap),
      group(&group), stats_bar(&stats_bar), status_bar(&status_bar), hint_buttons(&hint_buttons),
      fkeys(&fkeys), directions(&directions), input_line(&input_line), config(&config),
      window(&window) {}

int current_record_setting(character_config_panel::setting which) {
    typedef character_config_panel panel;
    // One case per enumerator, all twelve of them, each read from whatever record is current at
    // the time of the call.
    switch (which) {
    case panel::status_bar:
        return RConfig::GetStatusBar();
    case panel::sky_bar:
        return RConfig::GetSkyBar();
    case panel::hpbar_enable:
        return RConfig::GetHpbarEnable();
    case panel::exp_display:
        return RConfig::GetExpDisplay();
    case panel::enemy_hpbar_enable:
        return RConfig::GetEnemyHpbarEnable();
    case panel::colorflash_enable:
        return RConfig::GetColorflashEnable();
    case panel::channel_window_enable:
        return RConfig::GetChannelWindowEnable();
    case panel::channel_window_dupe:
        return RConfig::GetChannelWindowDupe();
    case panel::group_status_display:
        return RConfig::GetGroupStatusDisplay();
    case panel::group_status_inverted_bars:
        return RConfig::GetGroupStatusInvertedBars();
    case panel::current_layout:
        return RConfig::GetCurrentLayout();
    case panel::automap_display:
        return RConfig::GetAutomapDisplay();
    }
    // Reached only for a value outside the enum, such as a cast integer, which reads as 0.
    return 0;
}
