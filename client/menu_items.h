// The main window's menu bar as data: seven menus, their items in order with
// separators and sub-menus, each item's id, label and kind. The main window
// builds its bar from this table; the handlers are found by id. Also the
// label form of text the server supplies (the &Popups menu). GUI thread.
#pragma once

#include <wx/string.h>

class wxMenuBar;

enum menu_item_kind {
    menu_normal,
    menu_check,
    menu_radio,
    menu_separator,
    // Opens a sub-menu; the items up to the matching menu_submenu_end go in it.
    menu_submenu,
    menu_submenu_end,
};

struct menu_item_spec {
    menu_item_kind kind;
    int id;
    const char *label;
};

struct menu_spec {
    const char *title;
    const menu_item_spec *items;
    int count;
};

extern const menu_spec main_menus[];
extern const int main_menu_count;

// Menu ids the commands and settings refer to by name.
enum {
    menu_id_connect = 1,
    menu_id_disconnect = 2,
    menu_id_save_logfile = 3,
    menu_id_save_and_quit = 4,
    menu_id_verify_exit = 5,
    menu_id_clear_scrollback = 6,
    menu_id_main_web_page = 79,
    menu_id_popup_first = 94,
    menu_id_popup_last = 109,
    menu_id_popups_not_connected = 110,
    menu_id_reset_popup_positions = 111,
    // Ids 1 to this one are the main window's own commands.
    menu_id_last_command = 93,
};

// A new menu bar holding every menu of the table; the &Popups menu holds its
// disabled "Not Connected" item.
wxMenuBar *build_main_menu_bar();

// Text from outside (a popup's name) as a menu label that shows exactly that
// text: '&' doubled so it makes no mnemonic, TAB and control bytes (a TAB
// would start an accelerator) replaced by blanks, bytes of 128 and above by
// '.'; at most max_chars characters. NULL gives "".
wxString menu_label_from_text(const char *text, int max_chars = 64);
