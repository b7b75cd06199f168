/*
 * Lays out the main window's seven menus as constant item tables and turns them into a wxMenuBar.
 * Each table is a flat list in display order, where SUBMENU and END_SUBMENU bracket the items of a
 * sub-menu. build_main_menu_bar walks every table once and keeps a stack of the menus that wait
 * for an open sub-menu, so brackets can nest. main_menus pairs each table with its title and a
 * count taken from the array itself. menu_label_from_text stands apart: it turns outside text into
 * a label that shows that text literally.
 */
#include "client/menu_items.h"

#include <vector>

#include <wx/menu.h>

namespace {

// These filler rows carry id 0; of them, the builder reads only SUBMENU's label, which becomes the
// sub-menu's title.
#define SEPARATOR                                                                                  \
    { menu_separator, 0, nullptr }
#define SUBMENU(label)                                                                             \
    { menu_submenu, 0, label }
#define END_SUBMENU                                                                                \
    { menu_submenu_end, 0, nullptr }

// Rows appear in the menu in exactly this order; moving a row moves the item, while its handler is
// still found by id, not by position.
const menu_item_spec file_items[] = {
    {menu_normal, menu_id_connect, "&Connect"},
    {menu_normal, menu_id_disconnect, "&Disconnect"},
    SEPARATOR,
    {menu_normal, menu_id_save_logfile, "&Save Logfile"},
    SEPARATOR,
    {menu_normal, menu_id_clear_scrollback, "C&lear Scrollback"},
    SEPARATOR,
    {menu_normal, menu_id_save_and_quit, "Save and &Quit"},
};

// Each sub-menu is its own wxMenu, so its consecutive radio rows form one group: picking Vertical
// clears Off and Horizontal but leaves the Layout choice alone. Bar Invert, a check row after the
// radios, stays outside their group.
const menu_item_spec preferences_items[] = {
    SUBMENU("Layout"),
    {menu_radio, menu_id_layout_embedded, "Embedded"},
    {menu_radio, menu_id_layout_left_top, "Left Top"},
    {menu_radio, menu_id_layout_left_bottom, "Left Bottom"},
    END_SUBMENU,
    SEPARATOR,
    SUBMENU("Group Display"),
    {menu_radio, menu_id_group_display_off, "Off"},
    {menu_radio, menu_id_group_display_vertical, "Vertical"},
    {menu_radio, menu_id_group_display_horizontal, "Horizontal"},
    {menu_check, menu_id_group_bar_invert, "Bar Invert"},
    END_SUBMENU,
    {menu_check, menu_id_status_bar, "&Status Bar"},
    {menu_check, menu_id_sky_bar, "S&ky Bar"},
    {menu_check, menu_id_hp_bar, "HP Bar"},
    {menu_check, menu_id_enemy_hp_bar, "Enemy HP Bar"},
    {menu_check, menu_id_exp_bar, "E&xp Bar"},
    {menu_check, menu_id_color_flash_events, "Show &Color Flash Events"},
    SEPARATOR,
    {menu_check, menu_id_tabbed_channel_window, "Tabbed &Channel Window"},
    {menu_check, menu_id_duplicate_channel_sends, "D&uplicate Channel Sends in Main Window"},
    SEPARATOR,
    {menu_check, menu_id_popup_buttons, "&Popup Buttons"},
    {menu_check, menu_id_function_key_buttons, "&Function Key Buttons"},
    {menu_check, menu_id_direction_buttons, "&Direction Buttons"},
    {menu_check, menu_id_hint_buttons, "&Hint Buttons"},
    SEPARATOR,
    {menu_check, menu_id_select_last_command, "Select &Last Command"},
    {menu_check, menu_id_local_echo, "&Enable Local Echo"},
    {menu_check, menu_id_command_separator, "Command Separator"},
    {menu_check, menu_id_move_using_number_pad, "Move Using &Number Pad"},
    SEPARATOR,
    {menu_check, menu_id_main_scrollbar, "Main Scrollbar"},
    {menu_check, menu_id_locking_scrollback, "Locking Scrollback"},
    {menu_check, menu_id_url_linking, "Enable URL Linking"},
    SEPARATOR,
    {menu_check, menu_id_system_audio, "Enable Sounds"},
    SEPARATOR,
    {menu_normal, menu_id_default_preferences, "Use Default Preferences"},
};

// The four radio sub-menus make four independent choices; Default Color/Background and the font
// rows are plain commands or checks between them.
const menu_item_spec themes_items[] = {
    SUBMENU("Button Colors"),
    {menu_radio, menu_id_button_red, "Red"},
    {menu_radio, menu_id_button_brown, "Brown"},
    {menu_radio, menu_id_button_yellow, "Yellow"},
    {menu_radio, menu_id_button_ygreen, "YGreen"},
    {menu_radio, menu_id_button_green, "Green"},
    {menu_radio, menu_id_button_cyan, "Cyan"},
    {menu_radio, menu_id_button_blue, "Blue"},
    {menu_radio, menu_id_button_purple, "Purple"},
    {menu_radio, menu_id_button_grey, "Grey"},
    END_SUBMENU,
    SUBMENU("Background Colors"),
    {menu_radio, menu_id_background_red, "Red"},
    {menu_radio, menu_id_background_brown, "Brown"},
    {menu_radio, menu_id_background_yellow, "Yellow"},
    {menu_radio, menu_id_background_ygreen, "YGreen"},
    {menu_radio, menu_id_background_green, "Green"},
    {menu_radio, menu_id_background_cyan, "Cyan"},
    {menu_radio, menu_id_background_blue, "Blue"},
    {menu_radio, menu_id_background_purple, "Purple"},
    {menu_radio, menu_id_background_grey, "Grey"},
    END_SUBMENU,
    SUBMENU("Background Styles"),
    {menu_radio, menu_id_style_none, "None"},
    {menu_radio, menu_id_style_solid, "Solid"},
    {menu_radio, menu_id_style_maze1, "Maze1"},
    {menu_radio, menu_id_style_maze2, "Maze2"},
    {menu_radio, menu_id_style_maze3, "Maze3"},
    {menu_radio, menu_id_style_bubbles, "Bubbles"},
    END_SUBMENU,
    {menu_normal, menu_id_default_color_background, "Default Color/Background"},
    SEPARATOR,
    SUBMENU("Font Colors"),
    {menu_radio, menu_id_font_colors_default, "Default"},
    {menu_radio, menu_id_font_colors_zmud, "ZMud Font Colors"},
    {menu_radio, menu_id_font_colors_gmud, "GMud Font Colors"},
    {menu_radio, menu_id_font_colors_bright, "Bright Font Colors"},
    END_SUBMENU,
    {menu_normal, menu_id_bigger_font, "Bigger Font"},
    {menu_normal, menu_id_smaller_font, "Smaller Font"},
    {menu_check, menu_id_compact_font, "Compact Font"},
    SEPARATOR,
    {menu_normal, menu_id_change_font, "Change &Font"},
    {menu_normal, menu_id_change_button_font, "Change &Button/UI Font"},
};

// Its only row is greyed out once the bar is built, so the menu shows it but it can't be chosen.
const menu_item_spec popups_items[] = {
    {menu_normal, menu_id_popups_not_connected, "Not Connected"},
};

const menu_item_spec maps_items[] = {
    {menu_normal, menu_id_online_maps, "&Online Maps"},
    SEPARATOR,
    {menu_check, menu_id_automap_display, "&Automap"},
    {menu_check, menu_id_automap_docked, "Docked Map"},
    SEPARATOR,
    {menu_normal, menu_id_big_map, "Big Map"},
    {menu_normal, menu_id_medium_map, "Medium Map"},
    {menu_normal, menu_id_small_map, "Small Map"},
    SEPARATOR,
    {menu_normal, menu_id_increase_map_size, "Increase Map Size"},
    {menu_normal, menu_id_decrease_map_size, "Decrease Map Size"},
};

const menu_item_spec info_items[] = {
    {menu_normal, menu_id_main_web_page, "Quellmoor &Web Site"},
    {menu_normal, menu_id_player_forums, "Player &Forums"},
    {menu_normal, menu_id_help_search, "&Help Search"},
    SEPARATOR,
    {menu_normal, menu_id_online_maps, "&Maps"},
    {menu_normal, menu_id_quests, "&Quests"},
    {menu_normal, menu_id_spells_and_skills, "S&pells and Skills"},
    {menu_normal, menu_id_shops_and_stores, "&Shops and Stores"},
    SEPARATOR,
    {menu_normal, menu_id_game_rules, "Game &Rules"},
    {menu_normal, menu_id_all_commands, "All &Commands"},
    {menu_normal, menu_id_socials, "S&ocials"},
    {menu_normal, menu_id_faq, "F.A.&Q."},
    SEPARATOR,
    {menu_normal, menu_id_recent_changes, "Recent &Changes"},
};

const menu_item_spec help_items[] = {
    {menu_normal, menu_id_keyboard_shortcuts, "&Keyboard Shortcuts"},
    {menu_normal, menu_id_basic_commands, "&Basic Commands"},
    {menu_normal, menu_id_more_commands, "&More Commands"},
    SEPARATOR,
    {menu_normal, menu_id_about, "&About"},
};

#undef SEPARATOR
#undef SUBMENU
#undef END_SUBMENU

// The array length is deduced at compile time, so a table's count can't fall out of step when rows
// are added or removed.
template <int N> constexpr int count_of(const menu_item_spec (&)[N]) {
    return N;
}

} // namespace

// The order here is the order of the menus on the bar, left to right.
const menu_spec main_menus[] = {
    {"&File", file_items, count_of(file_items)},
    {"&Preferences", preferences_items, count_of(preferences_items)},
    {"&Themes", themes_items, count_of(themes_items)},
    {"&Popups", popups_items, count_of(popups_items)},
    {"&Maps", maps_items, count_of(maps_items)},
    {"Online &Info", info_items, count_of(info_items)},
    {"&Help", help_items, count_of(help_items)},
};
// Derived from the array's size, so it is 7 here and follows any menu added above.
const int main_menu_count = sizeof main_menus / sizeof main_menus[0];

wxMenuBar *build_main_menu_bar() {
    wxMenuBar *bar = new wxMenuBar();
    for (int m = 0; m < main_menu_count; m++) {
        const menu_spec &spec = main_menus[m];
        // The menu being filled and, below it, the menus that hold open
        // sub-menus with the sub-menu's label.
        std::vector<std::pair<wxMenu *, const char *>> open;
        // A fresh top-level menu per table; it is handed to the bar once all its rows are in.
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
            // Parks the current menu with the sub-menu's label and starts filling a new one. For
            // Preferences, SUBMENU("Layout") pushes (Preferences menu, "Layout"), and the three
            // radio rows that follow go into the new menu.
            case menu_submenu:
                open.emplace_back(menu, item.label);
                menu = new wxMenu();
                break;
            // Hangs the finished sub-menu on the menu below it under the saved label and resumes
            // filling that one: continuing the example, Layout is attached to Preferences and the
            // separator after it lands in Preferences. An end with nothing open is ignored.
            case menu_submenu_end:
                if (!open.empty()) {
                    open.back().first->AppendSubMenu(menu, open.back().second, "");
                    menu = open.back().first;
                    open.pop_back();
                }
                break;
            }
        }
        // Every bracket in these tables is closed, so menu is the top-level one again here.
        bar->Append(menu, spec.title);
    }
    // Done after the loop because the bar looks the item up by id across all its menus.
    bar->Enable(menu_id_popups_not_connected, false);
    return bar;
}

// shown counts source bytes, not output characters: "R&D\tx" gives "R&&D x", five bytes counted
// for six characters out. A two-byte UTF-8 letter becomes ".." and uses two of max_chars; a
// max_chars of 0 or less gives an empty label.
wxString menu_label_from_text(const char *text, int max_chars) {
    wxString label;
    if (!text) return label;
    int shown = 0;
    // Read as unsigned so that bytes of 128 and above compare as such even where char is signed.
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
