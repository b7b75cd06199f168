#include "client/extras_menu.h"

#include <wx/menu.h>

void append_view_items(wxMenu *menu) {
    menu->Append(menu_id_find_in_output, "&Find in Output...\tCtrl+F", "");
    menu->AppendCheckItem(menu_id_live_view, "&Live View While Reading Back", "");
}

wxMenu *add_extras_menu(wxMenuBar *bar) {
    wxMenu *menu = new wxMenu();
    append_view_items(menu);
    // 'E': no other menu's mnemonic ('t' is Themes').
    const int help = bar->FindMenu("Help");
    if (help == wxNOT_FOUND)
        bar->Append(menu, "&Extra");
    else
        bar->Insert(static_cast<size_t>(help), menu, "&Extra");
    return menu;
}
