// The items this client adds beyond the Parts' menus: find in the output.
// They go in one top-level menu
// before "&Help"; the items are built by a function of their own so that
// the menu can take other items beside them.
#pragma once

class wxMenu;
class wxMenuBar;

// Ids clear of the Parts' menu ids and of the popups' range.
enum {
    menu_id_find_in_output = 1001,
};

// Appends the find item to menu.
void append_view_items(wxMenu *menu);
// Puts the "&Extras" menu, holding those items, before "&Help" (or last).
void add_extras_menu(wxMenuBar *bar);
