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
    const RConfig &config = current_config();
    switch (which) {
    case status_bar:
        return config.status_bar;
    case sky_bar:
        return config.sky_bar;
    case hpbar_enable:
        return config.hpbar_enable;
    case exp_display:
        return config.exp_display;
    case enemy_hpbar_enable:
        return config.enemy_hpbar_enable;
    case colorflash_enable:
        return config.colorflash_enable;
    case channel_window_enable:
        return config.channel_window_enable;
    case channel_window_dupe:
        return config.channel_window_dupe;
    case group_status_display:
        return config.group_status_display;
    case group_status_inverted_bars:
        return config.group_status_inverted_bars;
    case current_layout:
        return config.current_layout;
    case automap_display:
        return config.automap_display;
    }
    return 0;
}
