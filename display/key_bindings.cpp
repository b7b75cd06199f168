/*
 * Maps toolkit key codes to what the input line does: keypad keys to walking words, F1 to F12 to a
 * short word with a modifier prefix, and Control combinations to a binding of action, argument and
 * setting that the line edit carries out. Nothing here keeps state or calls the host.
 */
#include "display/key_bindings.h"

#include <cstdio>

#include <wx/defs.h>

const char *keypad_command(int key_code) {
    switch (key_code) {
    case WXK_NUMPAD_HOME:
        return "northwest";
    case WXK_NUMPAD_UP:
        return "north";
    case WXK_NUMPAD_PAGEUP:
        return "northeast";
    case WXK_NUMPAD_LEFT:
        return "west";
    case WXK_NUMPAD_BEGIN:
    // The keypad centre is looked up under two codes, and both give the scan word.
    case WXK_CLEAR:
        return "scan -dc";
    case WXK_NUMPAD_RIGHT:
        return "east";
    case WXK_NUMPAD_END:
        return "southwest";
    case WXK_NUMPAD_DOWN:
        return "south";
    case WXK_NUMPAD_PAGEDOWN:
        return "southeast";
    case WXK_NUMPAD_ADD:
        return "up";
    case WXK_NUMPAD_SUBTRACT:
        return "down";
    default:
        return nullptr;
    }
}

int function_key_word(int key_code, int control, int shift, int alt, int meta, char *out,
                      int size) {
    // The longest word, such as "cf12", takes four characters and the terminator, hence the least
    // size of 5.
    if (key_code < WXK_F1 || key_code > WXK_F12 || !out || size < 5) return 0;
    const char *prefix = "";
    // Control or Meta wins over Alt and Shift: Control+Shift+F3 gives "cf03", while Alt alone
    // refuses the key.
    if (control || meta)
        prefix = "c";
    else if (alt)
        return 0;
    else if (shift)
        prefix = "s";
    // The number is the key's offset from F1 plus one, in two digits: F7 gives "f07", Shift+F12
    // gives "sf12".
    snprintf(out, size, "%sf%02d", prefix, key_code - WXK_F1 + 1);
    return 1;
}

namespace {

vond_control_binding bind(vond_control_action action, int argument = 0,
                          vond_input_setting setting = input_keypad_walking) {
    return vond_control_binding{action, argument, setting};
}

vond_control_binding toggle(vond_input_setting setting) {
    return bind(control_toggle_setting, 0, setting);
}

// Control with a digit: popups without Shift, panel toggles with it.
vond_control_binding digit_binding(int digit, int shift) {
    // Control+1 to 9 open popups 1 to 9, and Control+0 opens popup 10.
    if (!shift) return bind(control_popup, digit ? digit : 10);
    switch (digit) {
    case 1:
        return bind(control_toggle_automap);
    case 2:
        return toggle(input_group_status_display);
    case 3:
        return toggle(input_hpbar_enable);
    case 4:
        return toggle(input_enemy_hpbar_enable);
    case 5:
        return toggle(input_exp_display);
    case 7:
        return toggle(input_fkey_button_display);
    case 8:
        return toggle(input_popup_display);
    case 9:
        return toggle(input_mw_scrollbar_enable);
    // Shift with 0 or 6 is bound to nothing, so the key is swallowed rather than passed on.
    default:
        return bind(control_nothing);
    }
}

} // namespace

vond_control_binding control_binding(int key_code, int shift) {
    // Digits are tested before the table, so any digit goes through digit_binding.
    if (key_code >= '0' && key_code <= '9') return digit_binding(key_code - '0', shift);
    switch (key_code) {
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
        // Plus and equals share a binding; Shift turns the font change into a channel-window
        // change.
        return bind(shift ? control_bigger_channel_window : control_bigger_font);
    case '-':
    case '_':
    case WXK_NUMPAD_SUBTRACT:
        return bind(shift ? control_smaller_channel_window : control_smaller_font);
    case 'C':
        return bind(control_break_or_copy);
    case 'D':
        return bind(control_clear_and_break);
    case 'K':
        return bind(control_clear_line);
    case 'M':
        return bind(control_toggle_automap);
    case 'P':
        return toggle(input_hpbar_enable);
    case 'Q':
        return bind(control_follow);
    case 'S':
    case 'Z':
        return bind(control_lock_scrolling);
    case 'V':
        return bind(control_paste);
    case '[':
        return bind(shift ? control_smaller_input_window : control_smaller_map);
    case '\\':
        return bind(control_clear_and_abort);
    case ']':
        return bind(shift ? control_bigger_input_window : control_bigger_map);
    default:
        return bind(control_unbound);
    }
}
