#include "client/session_panels.h"

#include <algorithm>
#include <functional>

void stats_bar_values::sort_exp_values() {
    std::sort(exp, exp + 8, std::greater<int32_t>());
}

session_panels::session_panels()
    : main_output(&no_main_output), popups(&no_popups), channel(&no_channel), automap(&no_automap),
      group(&no_group), stats_bar(&no_stats_bar), status_bar(&no_status_bar),
      hint_buttons(&no_hint_buttons), fkeys(&no_fkeys), directions(&no_directions),
      input_line(&no_input_line), config(&no_config), window(&no_window) {}
