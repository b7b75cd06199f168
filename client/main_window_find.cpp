// vond_mw's find bar: made once over the main output, opened by its menu
// item (Control+F), laid out over the input line while open; what it says
// of the match is spoken in screen-reader mode.
#include "client/extras_menu.h"
#include "client/main_window.h"
#include "client/screen_reader_mode.h"
#include "display/find_bar.h"
#include "display/main_display.h"

#include <wx/menu.h>

void vond_mw::create_find_bar() {
    if (!main_output) return;
    find_bar = new vond_find_bar(this, *main_output);
    find_bar->on_shown_or_hidden = [this] { do_layout(); };
    find_bar->on_closed = [this] { focus_input_window(); };
    // The mode speaks only while it is on.
    find_bar->on_status = [this](const std::string &status) {
        if (screen_reader) screen_reader->speak_now(status.c_str());
    };
    Bind(
        wxEVT_MENU, [this](wxCommandEvent &) { open_find_bar(); }, menu_id_find_in_output);
}

void vond_mw::open_find_bar() {
    if (find_bar) find_bar->open();
}
