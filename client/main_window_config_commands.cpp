// The server's "config" tag: a target word and an action word that switch a
// panel on or off or make it flash. Changes go through the settings
// accessors, so the menu marks, the layout and the settings report follow as
// for the menus.
#include <cstring>
#include <string>

#include "client/main_window.h"
#include "client/popup_manager.h"
#include "client/rconfig.h"
#include "display/automap_window.h"
#include "display/hint_buttons.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/stats_bar.h"
#include "runtime/command_words.h"
#include "runtime/debug_log.h"

namespace {

// Server text in a log line is cut to this many characters.
const size_t logged_command_chars = 200;

enum config_action { action_none, action_enable, action_disable, action_flash };

struct config_target {
    const char *word;
    const char *handler;
    // NULL: enable and disable not accepted.
    void (*set)(int);
    // 0: flash not accepted.
    int flashes;
};

// "status_bar" is the server's name for the health bar of the stats bar.
const config_target config_targets[] = {
    {"automap", "parse_cmd_automap", nullptr, 1},
    {"hint_buttons", "parse_cmd_hint_buttons", RConfig::SetHintButtonEnable, 1},
    {"fkey_buttons", "parse_cmd_fkey_buttons", RConfig::SetFkeyButtonDisplay, 0},
    {"status_bar", "parse_cmd_status_bar", RConfig::SetHpbarEnable, 1},
    {"popup_buttons", "parse_cmd_popup_display", RConfig::SetPopupDisplay, 1},
    {"main_window", "parse_cmd_main_display", nullptr, 1},
    {"input_window", "parse_cmd_input_window", nullptr, 1},
    {"direction_buttons", "parse_cmd_direction_buttons", RConfig::SetDirectionButtonEnable, 0},
    {"exp_bar", "parse_cmd_exp_bar", RConfig::SetExpDisplay, 0},
};

std::string cut_for_log(const char *text) {
    std::string shown(text, strnlen(text, logged_command_chars + 1));
    if (shown.size() > logged_command_chars) {
        shown.resize(logged_command_chars);
        shown += "...";
    }
    return shown;
}

config_action action_of(const char *word) {
    if (word_equals(word, "enable")) return action_enable;
    if (word_equals(word, "disable")) return action_disable;
    if (word_equals(word, "flash")) return action_flash;
    return action_none;
}

} // namespace

void vond_mw::config_cmd_process(const char *command) {
    if (!command || !*command) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Warning in vond_mw::config_cmd_process() - got null string?\n");
        return;
    }
    const config_target *target = nullptr;
    for (const config_target &t : config_targets)
        if (word_equals(command, t.word)) target = &t;
    if (!target) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Warning in vond_mw::config_cmd_process() - got unknown "
                                     "command '%s'.\n",
                                     cut_for_log(command).c_str());
        return;
    }
    const char *word = next_arg(command);
    if (!word || !*word) return;

    const config_action action = action_of(word);
    const bool is_automap = target == &config_targets[0];
    const bool accepted = action == action_flash  ? target->flashes != 0
                          : action == action_none ? false
                                                  : (target->set != nullptr || is_automap);
    if (!accepted) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in vond_mw::%s(), bad command '%s'.\n", target->handler,
                                     cut_for_log(word).c_str());
        return;
    }

    if (is_automap) {
        // Only a change of state counts: an unchanged map leaves the report
        // alone.
        const int shown = action != action_disable;
        if ((RConfig::GetAutomapDisplay() != 0) != shown) set_automap_display(shown);
        if (action == action_flash && automap) automap->start_flash();
        return;
    }
    if (target->set) target->set(action != action_disable);
    if (action != action_flash) return;

    const char *which = target->word;
    if (!strcmp(which, "hint_buttons")) {
        if (hint_buttons) hint_buttons->flash_all();
    } else if (!strcmp(which, "status_bar")) {
        if (stats_bar) stats_bar->start_flash();
    } else if (!strcmp(which, "popup_buttons")) {
        if (popup_manager) popup_manager->flash_all();
    } else if (!strcmp(which, "main_window")) {
        if (main_output) main_output->start_flash();
    } else if (!strcmp(which, "input_window")) {
        if (input_window) input_window->start_flash();
    }
}
