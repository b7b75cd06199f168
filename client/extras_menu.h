// The items this client adds beyond the game's own menus: find in the
// output, the live view while reading back.
// They go in one top-level menu
// before "&Help"; the items are built by a function of their own so that
// the menu can take other items beside them.
#pragma once

class wxMenu;
class wxMenuBar;

// Ids clear of the game menus' ids and of the popups' range.
enum {
    menu_id_find_in_output = 1001,
    menu_id_live_view = 1002,
};

// Appends the find item and the live view's check item to menu.
void append_view_items(wxMenu *menu);
// Puts the "&Extra" menu, holding those items, before "&Help" (or last),
// and returns it for the other items beyond the game's own menus.
wxMenu *add_extras_menu(wxMenuBar *bar);
