// The items of screen-reader mode, first in the menu of the items beyond the
// game's own, and its keys. Alt+R and Alt+S: Alt with a letter no top-level menu takes
// as its mnemonic, and no other key of the window is Alt with a letter.
#pragma once

class wxMenuBar;
class wxKeyEvent;

// Menu ids, clear of the window's own (1 to 114).
enum {
    menu_id_screen_reader_follow = 300,
    menu_id_screen_reader_on = 301,
    menu_id_screen_reader_off = 302,
    menu_id_speak_echo = 303,
    menu_id_silence_speech = 304,
    menu_id_switch_screen_reader = 305,
    menu_id_accessibility_first = menu_id_screen_reader_follow,
    menu_id_accessibility_last = menu_id_switch_screen_reader,
};

// Puts the items at the top of the "&Extra" menu, made when there is none.
void insert_accessibility_menu(wxMenuBar *bar);

enum accessibility_key { key_none, key_switch_screen_reader, key_silence_speech };
accessibility_key accessibility_key_of(const wxKeyEvent &event);

// Lines for the keyboard help, each starting with a line feed.
extern const char *const accessibility_key_help[];
extern const int accessibility_key_help_count;
