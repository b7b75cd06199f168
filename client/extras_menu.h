// The items this client adds beyond the game's own menus: speech, find in
// the output, the live view while reading back, the session log, kept
// history and the call for attention. They share one top-level menu before
// "&Help", short enough that the window still shrinks to 500 pixels wide;
// each group of items is built by a function of its own.
#pragma once

class wxMenu;
class wxMenuBar;

// Ids clear of the game menus' ids and of the popups' range.
enum {
    menu_id_find_in_output = 1001,
    menu_id_live_view = 1002,
};

extern const char *const extras_menu_title;

// Appends the find item and the live view's check item to menu.
void append_view_items(wxMenu *menu);
// The "&Extra" menu of bar, put before "&Help" (or last) when it has none.
wxMenu *extras_menu(wxMenuBar *bar);
// The "&Extra" menu with the find and live view items, for the other items
// to join.
wxMenu *add_extras_menu(wxMenuBar *bar);
