#include "client/session_panels.h"

#include <algorithm>
#include <functional>

#include "client/rconfig.h"

void stats_bar_values::sort_exp_values() {
    std::sort(exp, exp + 8, std::greater<int32_t>());
}

session_panels::session_panels()
    : main_output(&no_main_output), popups(&no_popups), channel(&no_channel), automap(&no_automap),
      group(&no_group), stats_bar(&no_stats_bar), status_bar(&no_status_bar),
      hint_buttons(&no_hint_buttons), fkeys(&no_fkeys), directions(&no_directions),
      input_line(&no_input_line), config(&no_config), window(&no_window) {}

int character_config_panel::get(setting which) {
    switch (which) {
    case status_bar:
        return RConfig::GetStatusBar();
    case sky_bar:
        return RConfig::GetSkyBar();
    case hpbar_enable:
        return RConfig::GetHpbarEnable();
    case exp_display:
        return RConfig::GetExpDisplay();
    case enemy_hpbar_enable:
        return RConfig::GetEnemyHpbarEnable();
    case colorflash_enable:
        return RConfig::GetColorflashEnable();
    case channel_window_enable:
        return RConfig::GetChannelWindowEnable();
    case channel_window_dupe:
        return RConfig::GetChannelWindowDupe();
    case group_status_display:
        return RConfig::GetGroupStatusDisplay();
    case group_status_inverted_bars:
        return RConfig::GetGroupStatusInvertedBars();
    case current_layout:
        return RConfig::GetCurrentLayout();
    case automap_display:
        return RConfig::GetAutomapDisplay();
    }
    return 0;
}
