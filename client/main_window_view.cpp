// vond_mw's live view while reading back: the strip under the main output,
// switched by its check item in the Extra menu and kept in view.cfg.
#include "client/extras_menu.h"
#include "client/main_window.h"
#include "client/view_settings.h"
#include "client/window_display_host.h"
#include "display/live_view.h"
#include "display/main_display.h"

#include <wx/menu.h>

void vond_mw::create_live_view() {
    if (!main_output) return;
    live_strip = new vond_live_strip(*main_output, *display_host);
    main_output->live_strip = live_strip;
    const bool on = load_view_settings().live_view != 0;
    live_strip->set_enabled(on);
    if (menu_bar) menu_bar->Check(menu_id_live_view, on);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent &event) { set_live_view(event.IsChecked()); },
        menu_id_live_view);
}

void vond_mw::set_live_view(bool on) {
    if (!live_strip) return;
    live_strip->set_enabled(on);
    if (menu_bar) menu_bar->Check(menu_id_live_view, on);
    view_settings s;
    s.live_view = on ? 1 : 0;
    // Unsaved, it still holds for this run; the log says why.
    (void)store_view_settings(s);
}
