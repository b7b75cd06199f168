/*
 * Checks three key lookup tables case by case. keypad_command gives a walking word or null.
 * function_key_word writes an F-key word with a modifier prefix into a caller's buffer and returns
 * 1, or returns 0. control_binding maps a key code and a Shift flag to an action with a popup
 * argument or a setting.
 */
#include "display/key_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include <wx/defs.h>

TEST(key_bindings, keypad_keys_walk) {
    const struct {
        int code;
        // The word expected from keypad_command; the keypad centre and WXK_CLEAR both give "scan
        // -dc".
        const char *word;
    } cases[] = {
        {WXK_NUMPAD_HOME, "northwest"},   {WXK_NUMPAD_UP, "north"},
        {WXK_NUMPAD_PAGEUP, "northeast"}, {WXK_NUMPAD_LEFT, "west"},
        {WXK_NUMPAD_BEGIN, "scan -dc"},   {WXK_CLEAR, "scan -dc"},
        {WXK_NUMPAD_RIGHT, "east"},       {WXK_NUMPAD_END, "southwest"},
        {WXK_NUMPAD_DOWN, "south"},       {WXK_NUMPAD_PAGEDOWN, "southeast"},
        {WXK_NUMPAD_ADD, "up"},           {WXK_NUMPAD_SUBTRACT, "down"},
    };
    for (const auto &c : cases) {
        ASSERT_NE(keypad_command(c.code), nullptr) << c.word;
        EXPECT_STREQ(keypad_command(c.code), c.word);
    }
    // Arrows, Home, a digit, a keypad digit and keypad Enter have no walking word, so only the
    // listed keypad codes walk.
    for (int code : {(int)WXK_UP, (int)WXK_HOME, (int)'8', (int)WXK_NUMPAD8, (int)WXK_NUMPAD_ENTER})
        EXPECT_EQ(keypad_command(code), nullptr) << code;
}

TEST(key_bindings, function_key_words) {
    const struct {
        int code, control, shift, alt, meta;
        const char *word; // NULL: not handled
    } cases[] = {
        {WXK_F7, 0, 0, 0, 0, "f07"},    {WXK_F1, 0, 0, 0, 0, "f01"},
        {WXK_F12, 0, 1, 0, 0, "sf12"},  {WXK_F3, 1, 0, 0, 0, "cf03"},
        {WXK_F3, 1, 1, 1, 0, "cf03"},   {WXK_F10, 0, 1, 0, 1, "cf10"},
        {WXK_F5, 0, 0, 1, 0, nullptr},  {WXK_F5, 0, 1, 1, 0, nullptr},
        {WXK_F13, 0, 0, 0, 0, nullptr}, {'A', 0, 0, 0, 0, nullptr},
    };
    for (const auto &c : cases) {
        char out[8] = "";
        int handled = function_key_word(c.code, c.control, c.shift, c.alt, c.meta, out, sizeof out);
        if (c.word) {
            EXPECT_EQ(handled, 1) << c.word;
            EXPECT_STREQ(out, c.word);
        } else {
            EXPECT_EQ(handled, 0) << c.code;
        }
    }
    // "cf01" needs five bytes with its terminator, so a four-byte buffer makes the call return 0.
    char tiny[4];
    EXPECT_EQ(function_key_word(WXK_F1, 1, 0, 0, 0, tiny, sizeof tiny), 0);
}

TEST(key_bindings, control_table) {
    const struct {
        int code, shift;
        vond_control_action action;
        int argument;
    } cases[] = {
        {'+', 0, control_bigger_font, 0},
        {'=', 1, control_bigger_channel_window, 0},
        {WXK_NUMPAD_ADD, 0, control_bigger_font, 0},
        {'-', 0, control_smaller_font, 0},
        {'_', 1, control_smaller_channel_window, 0},
        {WXK_NUMPAD_SUBTRACT, 1, control_smaller_channel_window, 0},
        {'0', 0, control_popup, 10},
        {'0', 1, control_nothing, 0},
        {'1', 0, control_popup, 1},
        {'1', 1, control_toggle_automap, 0},
        {'6', 1, control_nothing, 0},
        {'9', 0, control_popup, 9},
        {'C', 0, control_break_or_copy, 0},
        {'D', 1, control_clear_and_break, 0},
        {'K', 0, control_clear_line, 0},
        {'M', 0, control_toggle_automap, 0},
        {'Q', 0, control_follow, 0},
        {'S', 0, control_lock_scrolling, 0},
        {'Z', 1, control_lock_scrolling, 0},
        {'V', 0, control_paste, 0},
        {'[', 0, control_smaller_map, 0},
        {'[', 1, control_smaller_input_window, 0},
        {']', 0, control_bigger_map, 0},
        {']', 1, control_bigger_input_window, 0},
        {'\\', 0, control_clear_and_abort, 0},
        {'A', 0, control_unbound, 0},
        {WXK_RETURN, 0, control_unbound, 0},
        {WXK_UP, 0, control_unbound, 0},
    };
    for (const auto &c : cases) {
        vond_control_binding b = control_binding(c.code, c.shift);
        EXPECT_EQ(b.action, c.action) << c.code << " shift " << c.shift;
        EXPECT_EQ(b.argument, c.argument) << c.code << " shift " << c.shift;
    }
    // Control+Shift with these digits toggles a setting, carried in the binding's setting field
    // rather than in argument.
    const struct {
        int code;
        vond_input_setting setting;
    } toggles[] = {
        {'2', input_group_status_display}, {'3', input_hpbar_enable},
        {'4', input_enemy_hpbar_enable},   {'5', input_exp_display},
        {'7', input_fkey_button_display},  {'8', input_popup_display},
        {'9', input_mw_scrollbar_enable},
    };
    for (const auto &t : toggles) {
        vond_control_binding b = control_binding(t.code, 1);
        EXPECT_EQ(b.action, control_toggle_setting) << t.code;
        EXPECT_EQ(b.setting, t.setting) << t.code;
    }
    // Control+P without Shift toggles the same hp bar setting as Control+Shift+3.
    vond_control_binding p = control_binding('P', 0);
    EXPECT_EQ(p.action, control_toggle_setting);
    EXPECT_EQ(p.setting, input_hpbar_enable);
}
