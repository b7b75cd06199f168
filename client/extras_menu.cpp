/*
 * Finds or creates the shared "&Extra" top-level menu and adds the view items to it. extras_menu
 * looks the menu up by its title, so repeated calls return the same menu; a new menu goes just
 * before "Help", or at the end when the bar has no Help menu.
 */
#include "client/extras_menu.h"

#include <wx/menu.h>

// 'E': no other menu's mnemonic ('t' is Themes').
const char *const extras_menu_title = "&Extra";

void append_view_items(wxMenu *menu) {
    menu->Append(menu_id_find_in_output, "&Find in Output...\tCtrl+F", "");
    menu->AppendCheckItem(menu_id_live_view, "&Live View While Reading Back", "");
}

wxMenu *extras_menu(wxMenuBar *bar) {
    // FindMenu ignores mnemonics, so "Extra" matches "&Extra".
    const int at = bar->FindMenu("Extra");
    if (at != wxNOT_FOUND) return bar->GetMenu(size_t(at));
    wxMenu *menu = new wxMenu();
    const int help = bar->FindMenu("Help");
    if (help == wxNOT_FOUND)
        bar->Append(menu, extras_menu_title);
    else
        bar->Insert(size_t(help), menu, extras_menu_title);
    return menu;
}

wxMenu *add_extras_menu(wxMenuBar *bar) {
    wxMenu *menu = extras_menu(bar);
    append_view_items(menu);
    return menu;
}
