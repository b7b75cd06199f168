// The input line's fixed key tables: keypad walking words, function-key words
// and the Control combinations. Key codes are the toolkit's (wxKeyCode and
// plain characters, letters upper case). Pure lookups; the line edit acts.
#pragma once

#include "display/input_line_host.h"

// The walking word of a keypad key as reported with Num Lock off, or NULL.
const char *keypad_command(int key_code);

// The word of F1..F12 with its modifier prefix ("f07", "sf12", "cf03") into
// out of size bytes (5 suffice). 0 when the key is no function key, when Alt
// is held without Control or Meta (the key then goes on unhandled), or when
// out is too small.
int function_key_word(int key_code, int control, int shift, int alt, int meta, char *out, int size);

// What a Control combination does.
enum vond_control_action {
    control_unbound, // not in the table: the key goes on
    control_nothing, // bound to nothing: swallowed
    control_bigger_font,
    control_smaller_font,
    control_bigger_channel_window,
    control_smaller_channel_window,
    control_popup, // argument: popup number 1..10
    control_toggle_automap,
    control_toggle_setting,  // setting: which one
    control_break_or_copy,   // C
    control_clear_and_break, // D
    control_clear_line,      // K
    control_follow,          // Q
    control_lock_scrolling,  // S, Z
    control_paste,           // V
    control_smaller_map,
    control_bigger_map,
    control_smaller_input_window,
    control_bigger_input_window,
    control_clear_and_abort, // backslash
};

struct vond_control_binding {
    vond_control_action action;
    int argument;
    vond_input_setting setting;
};

// The binding of key_code pressed with Control (and Shift when shift is set).
vond_control_binding control_binding(int key_code, int shift);
