/*
 * Adds the accessibility items to the top of the extras menu and maps Alt key presses to
 * accessibility actions. It also holds the lines of key help text and their count.
 * accessibility_key_of turns a key event into one action. Digit keys pass through
 * accessibility_quick_line_of, which also gives the line number to speak.
 */
#include "client/accessibility_menu.h"

#include <wx/event.h>
#include <wx/menu.h>

#include "client/extras_menu.h"

void insert_accessibility_menu(wxMenuBar *bar) {
    // First in the menu of the items beyond the game's own: the player who
    // needs them finds them at once.
    wxMenu *menu = extras_menu(bar);
    // Items go in at the front, in order, with each insert advancing the position.
    size_t at = 0;
    menu->InsertRadioItem(at++, menu_id_screen_reader_follow, "Screen Reader Mode as the &Desktop");
    menu->InsertRadioItem(at++, menu_id_screen_reader_on, "Screen Reader Mode &On");
    menu->InsertRadioItem(at++, menu_id_screen_reader_off, "Screen Reader &Mode Off");
    menu->Insert(at++, menu_id_switch_screen_reader, "S&witch Screen Reader Mode (Alt+R)");
    menu->InsertSeparator(at++);
    menu->InsertCheckItem(at++, menu_id_speak_echo, "Speak &Echoed Commands");
    menu->Insert(at++, menu_id_silence_speech, "&Silence Speech (Alt+S)");
    menu->InsertSeparator(at++);
    menu->Insert(at++, menu_id_review_text, "&Review the Text (Alt+W)");
    menu->Insert(at++, menu_id_review_source, "Review the &Next Channel (Alt+C)");
    menu->Insert(at++, menu_id_speak_vitals, "Speak &Vitals and Group (Alt+V)");
    menu->Insert(at++, menu_id_next_panel, "Next &Panel (Alt+N)");
    menu->Insert(at++, menu_id_previous_panel, "Prev&ious Panel (Alt+Shift+N)");
    // Adds a separator only when other items follow ours, so an otherwise empty menu gets no
    // trailing separator.
    if (menu->GetMenuItemCount() > at) menu->InsertSeparator(at);
}

accessibility_key accessibility_key_of(const wxKeyEvent &event) {
    // The modifiers must be exactly Alt, so Alt+Shift or Ctrl+Alt give key_none.
    if (event.GetModifiers() != wxMOD_ALT) return key_none;
    switch (event.GetKeyCode()) {
    case 'R':
        return key_switch_screen_reader;
    case 'S':
        return key_silence_speech;
    case 'W':
        return key_review_text;
    case 'C':
        return key_review_source;
    case 'V':
        return key_speak_vitals;
    default:
        // Digits arrive here. A nonzero line number from the quick-line check makes the key a
        // quick line.
        return accessibility_quick_line_of(event) ? key_quick_line : key_none;
    }
}

int accessibility_quick_line_of(const wxKeyEvent &event) {
    if (event.GetModifiers() != wxMOD_ALT) return 0;
    const int code = event.GetKeyCode();
    // Alt+0 means the tenth newest line, and Alt+1 to Alt+9 mean the first to ninth. Any other key
    // gives 0, meaning no line.
    if (code == '0') return 10;
    return code >= '1' && code <= '9' ? code - '0' : 0;
}

const char *const accessibility_key_help[] = {
    "\nAlt R             - switch screen reader mode (new text is spoken)",
    "\nAlt S             - silence speech and skip what waits to be spoken",
    "\nAlt W             - review the text (a view to read at your own pace), and back",
    "\nAlt C             - in the review: the next channel's text, then the game's",
    "\nAlt 1-0           - speak the 1st to 10th newest line",
    "\nAlt V             - speak your vitals and your group",
    "\nAlt N             - move to the next panel (text, group, bars, map, buttons), then back",
    "\nAlt Shift N       - move to the panel before",
    "\nEnter or Space    - in a panel: press the button",
    "\nUp/Down           - in the group panel: the previous or next member",
    "\nEscape            - in a panel: back to the input line",
};
// Counted from the array's size, so adding a help line needs no other change.
const int accessibility_key_help_count =
    sizeof accessibility_key_help / sizeof accessibility_key_help[0];
