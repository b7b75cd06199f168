#include "client/menu_items.h"

#include <vector>

#include <wx/menu.h>

namespace {

#define SEPARATOR {menu_separator, 0, nullptr}
#define SUBMENU(label) {menu_submenu, 0, label}
#define END_SUBMENU {menu_submenu_end, 0, nullptr}

const menu_item_spec file_items[] = {
    {menu_normal, 1, "&Connect"},
    {menu_normal, 2, "&Disconnect"},
    SEPARATOR,
    {menu_normal, 3, "&Save Logfile"},
    SEPARATOR,
    {menu_normal, 6, "C&lear Scrollback"},
    SEPARATOR,
    {menu_normal, 4, "Save and &Quit"},
};

const menu_item_spec preferences_items[] = {
    SUBMENU("Layout"),
    {menu_radio, 7, "Embedded"},
    {menu_radio, 8, "Left Top"},
    {menu_radio, 9, "Left Bottom"},
    END_SUBMENU,
    SEPARATOR,
    SUBMENU("Group Display"),
    {menu_radio, 19, "Off"},
    {menu_radio, 21, "Vertical"},
    {menu_radio, 20, "Horizontal"},
    {menu_check, 22, "Bar Invert"},
    END_SUBMENU,
    {menu_check, 14, "&Status Bar"},
    {menu_check, 15, "S&ky Bar"},
    {menu_check, 16, "HP Bar"},
    {menu_check, 18, "Enemy HP Bar"},
    {menu_check, 17, "E&xp Bar"},
    {menu_check, 25, "Show &Color Flash Events"},
    SEPARATOR,
    {menu_check, 23, "Tabbed &Channel Window"},
    {menu_check, 24, "D&uplicate Channel Sends in Main Window"},
    SEPARATOR,
    {menu_check, 10, "&Popup Buttons"},
    {menu_check, 13, "&Function Key Buttons"},
    {menu_check, 12, "&Direction Buttons"},
    {menu_check, 11, "&Hint Buttons"},
    SEPARATOR,
    {menu_check, 26, "Select &Last Command"},
    {menu_check, 28, "&Enable Local Echo"},
    {menu_check, 27, "Command Separator"},
    {menu_check, 29, "Move Using &Number Pad"},
    SEPARATOR,
    {menu_check, 30, "Main Scrollbar"},
    {menu_check, 31, "Locking Scrollback"},
    {menu_check, 32, "Enable URL Linking"},
    SEPARATOR,
    {menu_check, 34, "Enable Sounds"},
    SEPARATOR,
    {menu_normal, 35, "Use Default Preferences"},
};

const menu_item_spec themes_items[] = {
    SUBMENU("Button Colors"),
    {menu_radio, 45, "Red"},
    {menu_radio, 46, "Brown"},
    {menu_radio, 47, "Yellow"},
    {menu_radio, 48, "YGreen"},
    {menu_radio, 49, "Green"},
    {menu_radio, 50, "Cyan"},
    {menu_radio, 51, "Blue"},
    {menu_radio, 52, "Purple"},
    {menu_radio, 53, "Grey"},
    END_SUBMENU,
    SUBMENU("Background Colors"),
    {menu_radio, 36, "Red"},
    {menu_radio, 37, "Brown"},
    {menu_radio, 38, "Yellow"},
    {menu_radio, 39, "YGreen"},
    {menu_radio, 40, "Green"},
    {menu_radio, 41, "Cyan"},
    {menu_radio, 42, "Blue"},
    {menu_radio, 43, "Purple"},
    {menu_radio, 44, "Grey"},
    END_SUBMENU,
    SUBMENU("Background Styles"),
    {menu_radio, 54, "None"},
    {menu_radio, 55, "Solid"},
    {menu_radio, 56, "Maze1"},
    {menu_radio, 57, "Maze2"},
    {menu_radio, 58, "Maze3"},
    {menu_radio, 59, "Bubbles"},
    END_SUBMENU,
    {menu_normal, 60, "Default Color/Background"},
    SEPARATOR,
    SUBMENU("Font Colors"),
    {menu_radio, 61, "Default"},
    {menu_radio, 62, "ZMud Font Colors"},
    {menu_radio, 63, "GMud Font Colors"},
    {menu_radio, 64, "Bright Font Colors"},
    END_SUBMENU,
    {menu_normal, 65, "Bigger Font"},
    {menu_normal, 66, "Smaller Font"},
    {menu_check, 33, "Compact Font"},
    SEPARATOR,
    {menu_normal, 67, "Change &Font"},
    {menu_normal, 68, "Change &Button/UI Font"},
};

const menu_item_spec popups_items[] = {
    {menu_normal, menu_id_popups_not_connected, "Not Connected"},
};

const menu_item_spec maps_items[] = {
    {menu_normal, 83, "&Online Maps"},
    SEPARATOR,
    {menu_check, 69, "&Automap"},
    {menu_check, 70, "Docked Map"},
    SEPARATOR,
    {menu_normal, 71, "Big Map"},
    {menu_normal, 72, "Medium Map"},
    {menu_normal, 73, "Small Map"},
    SEPARATOR,
    {menu_normal, 74, "Increase Map Size"},
    {menu_normal, 75, "Decrease Map Size"},
};

const menu_item_spec info_items[] = {
    {menu_normal, 79, "Quellmoor &Web Site"},
    {menu_normal, 80, "Player &Forums"},
    {menu_normal, 82, "&Help Search"},
    SEPARATOR,
    {menu_normal, 83, "&Maps"},
    {menu_normal, 86, "&Quests"},
    {menu_normal, 85, "S&pells and Skills"},
    {menu_normal, 84, "&Shops and Stores"},
    SEPARATOR,
    {menu_normal, 88, "Game &Rules"},
    {menu_normal, 89, "All &Commands"},
    {menu_normal, 90, "S&ocials"},
    {menu_normal, 91, "F.A.&Q."},
    SEPARATOR,
    {menu_normal, 92, "Recent &Changes"},
};

const menu_item_spec help_items[] = {
    {menu_normal, 76, "&Keyboard Shortcuts"},
    {menu_normal, 77, "&Basic Commands"},
    {menu_normal, 78, "&More Commands"},
    SEPARATOR,
    {menu_normal, 93, "&About"},
};

#undef SEPARATOR
#undef SUBMENU
#undef END_SUBMENU

template <int N> constexpr int count_of(const menu_item_spec (&)[N]) {
    return N;
}

} // namespace

const menu_spec main_menus[] = {
    {"&File", file_items, count_of(file_items)},
    {"&Preferences", preferences_items, count_of(preferences_items)},
    {"&Themes", themes_items, count_of(themes_items)},
    {"&Popups", popups_items, count_of(popups_items)},
    {"&Maps", maps_items, count_of(maps_items)},
    {"Online &Info", info_items, count_of(info_items)},
    {"&Help", help_items, count_of(help_items)},
};
const int main_menu_count = sizeof main_menus / sizeof main_menus[0];

wxMenuBar *build_main_menu_bar() {
    wxMenuBar *bar = new wxMenuBar();
    for (int m = 0; m < main_menu_count; m++) {
        const menu_spec &spec = main_menus[m];
        // The menu being filled and, below it, the menus that hold open
        // sub-menus with the sub-menu's label.
        std::vector<std::pair<wxMenu *, const char *>> open;
        wxMenu *menu = new wxMenu();
        for (int i = 0; i < spec.count; i++) {
            const menu_item_spec &item = spec.items[i];
            switch (item.kind) {
            case menu_normal:
                menu->Append(item.id, item.label, "");
                break;
            case menu_check:
                menu->AppendCheckItem(item.id, item.label, "");
                break;
            case menu_radio:
                menu->AppendRadioItem(item.id, item.label, "");
                break;
            case menu_separator:
                menu->AppendSeparator();
                break;
            case menu_submenu:
                open.emplace_back(menu, item.label);
                menu = new wxMenu();
                break;
            case menu_submenu_end:
                if (!open.empty()) {
                    open.back().first->AppendSubMenu(menu, open.back().second, "");
                    menu = open.back().first;
                    open.pop_back();
                }
                break;
            }
        }
        bar->Append(menu, spec.title);
    }
    bar->Enable(menu_id_popups_not_connected, false);
    return bar;
}

wxString menu_label_from_text(const char *text, int max_chars) {
    wxString label;
    if (!text) return label;
    int shown = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p && shown < max_chars; p++) {
        const unsigned char c = *p;
        if (c == '&') {
            label += "&&";
        } else if (c < 32 || c == 127) {
            label += ' ';
        } else if (c >= 128) {
            label += '.';
        } else {
            label += wxUniChar(c);
        }
        shown++;
    }
    return label;
}
