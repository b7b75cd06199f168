// vond_mw's popups: the popup manager made with the window (the layout
// places its bar), the &Popups menu with one
// checkable item per popup (found by id, labelled safely), Ctrl plus digit
// and the periodic save of positions.
#include <cstring>

#include <wx/menu.h>

#include "client/main_window.h"
#include "client/window_display_host.h"
#include "client/menu_items.h"
#include "client/popup_manager.h"
#include "runtime/debug_log.h"

// The manager also serves as the popup bar that the layout places. One handler covers the whole
// range from menu_id_popup_first to menu_id_popup_last, and each item's slot is its id minus
// menu_id_popup_first.
void vond_mw::create_popup_manager() {
    popup_manager = new vond_popup_manager(this, *this, *display_host);
    popup_bar = popup_manager;
    Bind(wxEVT_MENU, &vond_mw::menu_popups_window, this, menu_id_popup_first, menu_id_popup_last);
    Bind(wxEVT_MENU, &vond_mw::menu_popups_reset_positions, this, menu_id_reset_popup_positions);
}

void vond_mw::destroy_popup_manager() {
    // popup_bar is cleared only while it still points at the manager, so a bar set elsewhere is
    // kept, and the layout never reaches a deleted manager.
    if (popup_bar == popup_manager) popup_bar = nullptr;
    delete popup_manager;
    popup_manager = nullptr;
}

wxMenu *vond_mw::popups_menu() {
    // Returns null when there is no menu bar or no "&Popups" menu, so every caller must check the
    // result.
    if (!menu_bar) return nullptr;
    const int index = menu_bar->FindMenu("&Popups");
    return index == wxNOT_FOUND ? nullptr : menu_bar->GetMenu(size_t(index));
}

void vond_mw::reset_popup_menu() {
    // The slot count goes back to zero even without a menu bar, so the next popup added takes
    // menu_id_popup_first again. Replace hands back the old menu, which is deleted here.
    popup_menu_count = 0;
    if (!menu_bar) return;
    const int index = menu_bar->FindMenu("&Popups");
    if (index == wxNOT_FOUND) return;
    wxMenu *fresh = new wxMenu();
    fresh->Append(menu_id_popups_not_connected, "Not Connected", "");
    fresh->Enable(menu_id_popups_not_connected, false);
    delete menu_bar->Replace(size_t(index), fresh, "&Popups");
}

void vond_mw::add_popup_menu_item(vond_popup_button *button) {
    wxMenu *menu = popups_menu();
    if (!menu || !button) return;
    // The first popup added removes the disabled placeholder and adds the separator and the reset
    // item. The FindItem checks keep them from being added twice.
    if (menu->FindItem(menu_id_popups_not_connected)) menu->Destroy(menu_id_popups_not_connected);
    if (!menu->FindItem(menu_id_reset_popup_positions)) {
        menu->AppendSeparator();
        menu->Append(menu_id_reset_popup_positions, "&Reset Window Positions", "");
    }
    // Past menu_slots a popup gets no item and its menu_id is left unchanged.
    if (popup_menu_count >= vond_popup_manager::menu_slots) {
        if (debug_log_level > 1)
            vond_client_debug_printf("vond_mw::add_popup_menu_item : too many popup windows!\n");
        return;
    }
    const int id = menu_id_popup_first + popup_menu_count;
    // Inserting at position 0 puts the newest popup first. For example, the third popup gets id
    // menu_id_popup_first + 2 and is stored in menu_buttons[2].
    menu->InsertCheckItem(
        0, id, menu_label_from_text(button->get_label(), vond_popup_manager::max_name), "");
    button->menu_id = id;
    if (popup_manager) popup_manager->menu_buttons[popup_menu_count] = button;
    popup_menu_count++;
}

void vond_mw::check_popup_menu_item(vond_popup_button *button, int flag) {
    wxMenu *menu = popups_menu();
    // A button with menu_id zero has no item, so it is skipped.
    if (!menu || !button || !button->menu_id) return;
    if (wxMenuItem *item = menu->FindItem(button->menu_id)) item->Check(flag != 0);
}

void vond_mw::menu_popups_window(wxCommandEvent &event) {
    // For example, menu_id_popup_first + 3 gives slot 3. Ids outside the slots, and slots with no
    // button, do nothing.
    const int k = event.GetId() - menu_id_popup_first;
    if (!popup_manager || k < 0 || k >= vond_popup_manager::menu_slots) return;
    if (vond_popup_button *button = popup_manager->menu_buttons[k]) button->toggle_state();
}

void vond_mw::menu_popups_reset_positions(wxCommandEvent &) {
    if (popup_manager) popup_manager->reset_positions();
}

void vond_mw::toggle_popup_number(int n) {
    // Ctrl plus digit acts only while playing, and n is passed to the manager unchanged.
    if (popup_manager && session_state == session_playing) popup_manager->toggle_popup(n);
}
