// The items of screen-reader mode and the review, first in the menu of the
// items beyond the game's own, and their keys. Alt+R, S, W, C, V: Alt with a
// letter no top-level menu takes as its mnemonic (E is the Extra menu's),
// and no other key of the window is Alt with a letter or a digit.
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
    // The review and what is spoken on demand.
    menu_id_review_text = 310,
    menu_id_review_source = 311,
    menu_id_speak_vitals = 312,
    menu_id_review_first = menu_id_review_text,
    menu_id_review_last = menu_id_speak_vitals,
    // The walk through the panels.
    menu_id_next_panel = 320,
    menu_id_previous_panel = 321,
};

// Puts the items at the top of the "&Extra" menu, made when there is none.
void insert_accessibility_menu(wxMenuBar *bar);

enum accessibility_key {
    key_none,
    key_switch_screen_reader,
    key_silence_speech,
    key_review_text,
    key_review_source,
    key_speak_vitals,
    key_quick_line,
};
accessibility_key accessibility_key_of(const wxKeyEvent &event);
// For key_quick_line: 1 (Alt+1, the newest line) to 10 (Alt+0).
int accessibility_quick_line_of(const wxKeyEvent &event);

// Lines for the keyboard help, each starting with a line feed.
extern const char *const accessibility_key_help[];
extern const int accessibility_key_help_count;
