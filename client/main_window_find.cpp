// vond_mw's find bar: made once over the main output, opened by its menu
// item (Control+F), laid out over the input line while open.
#include "client/extras_menu.h"
#include "client/main_window.h"
#include "display/find_bar.h"
#include "display/main_display.h"

#include <wx/menu.h>

void vond_mw::create_find_bar() {
    if (!main_output) return;
    find_bar = new vond_find_bar(this, *main_output);
    find_bar->on_shown_or_hidden = [this] { do_layout(); };
    find_bar->on_closed = [this] { focus_input_window(); };
    Bind(
        wxEVT_MENU, [this](wxCommandEvent &) { open_find_bar(); }, menu_id_find_in_output);
}

void vond_mw::open_find_bar() {
    if (find_bar) find_bar->open();
}
