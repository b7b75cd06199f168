// The five settings the input line and the command dispatcher read:
// keypad_walking, cmd_pushthrough, locking_scrollback_enable, local_echo and
// cmd_separator. They hold a fresh character record's values and stay here
// until the per-character configuration records take them over (the menus
// and the server's "config" commands then set them there). GUI thread only.
#pragma once

enum input_setting_id {
    setting_keypad_walking,
    setting_cmd_pushthrough,
    setting_locking_scrollback,
    setting_local_echo,
    setting_cmd_separator,
    input_setting_count
};

// The value, or 0 for an unknown setting.
int get_input_setting(input_setting_id which);
// Flags: any non-zero value is stored as 1.
void set_input_setting(input_setting_id which, int value);
// Back to a fresh record's values: walking, echo and separator on.
void reset_input_settings();
