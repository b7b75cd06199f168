#include "client/accessibility_menu.h"

#include <wx/event.h>
#include <wx/menu.h>

const char *const accessibility_menu_title = "&Voice";

void insert_accessibility_menu(wxMenuBar *bar) {
    wxMenu *menu = new wxMenu();
    menu->AppendRadioItem(menu_id_screen_reader_follow, "Screen Reader Mode as the &Desktop");
    menu->AppendRadioItem(menu_id_screen_reader_on, "Screen Reader Mode &On");
    menu->AppendRadioItem(menu_id_screen_reader_off, "Screen Reader Mode O&ff");
    menu->Append(menu_id_switch_screen_reader, "S&witch Screen Reader Mode (Alt+R)");
    menu->AppendSeparator();
    menu->AppendCheckItem(menu_id_speak_echo, "Speak &Echoed Commands");
    menu->Append(menu_id_silence_speech, "&Silence Speech (Alt+S)");
    int at = bar->FindMenu("Help");
    if (at == wxNOT_FOUND) at = int(bar->GetMenuCount());
    bar->Insert(size_t(at), menu, accessibility_menu_title);
}

accessibility_key accessibility_key_of(const wxKeyEvent &event) {
    if (event.GetModifiers() != wxMOD_ALT) return key_none;
    switch (event.GetKeyCode()) {
    case 'R':
        return key_switch_screen_reader;
    case 'S':
        return key_silence_speech;
    default:
        return key_none;
    }
}

const char *const accessibility_key_help[] = {
    "\nAlt R             - switch screen reader mode (new text is spoken)",
    "\nAlt S             - silence speech and skip what waits to be spoken",
};
const int accessibility_key_help_count =
    sizeof accessibility_key_help / sizeof accessibility_key_help[0];
