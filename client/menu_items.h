// The main window's menu bar as data: seven menus, their items in order with
// separators and sub-menus, each item's id, label and kind. The main window
// builds its bar from this table; the handlers are found by id. Also the
// label form of text the server supplies (the &Popups menu). GUI thread.
#pragma once

#include <wx/string.h>

class wxMenuBar;

enum menu_item_kind {
    menu_normal,
    menu_check,
    menu_radio,
    menu_separator,
    // Opens a sub-menu; the items up to the matching menu_submenu_end go in it.
    menu_submenu,
    menu_submenu_end,
};

struct menu_item_spec {
    menu_item_kind kind;
    int id;
    const char *label;
};

struct menu_spec {
    const char *title;
    const menu_item_spec *items;
    int count;
};

extern const menu_spec main_menus[];
extern const int main_menu_count;

// Every menu id, named after its item. The values are fixed: the main
// window's event table, the settings table and saved behaviour rely on them.
enum {
    // &File
    menu_id_connect = 1,
    menu_id_disconnect = 2,
    menu_id_save_logfile = 3,
    menu_id_save_and_quit = 4,
    // No item carries it; closing the main window runs the same command.
    menu_id_verify_exit = 5,
    menu_id_clear_scrollback = 6,

    // &Preferences
    menu_id_layout_embedded = 7,
    menu_id_layout_left_top = 8,
    menu_id_layout_left_bottom = 9,
    menu_id_popup_buttons = 10,
    menu_id_hint_buttons = 11,
    menu_id_direction_buttons = 12,
    menu_id_function_key_buttons = 13,
    menu_id_status_bar = 14,
    menu_id_sky_bar = 15,
    menu_id_hp_bar = 16,
    menu_id_exp_bar = 17,
    menu_id_enemy_hp_bar = 18,
    menu_id_group_display_off = 19,
    menu_id_group_display_horizontal = 20,
    menu_id_group_display_vertical = 21,
    menu_id_group_bar_invert = 22,
    menu_id_tabbed_channel_window = 23,
    menu_id_duplicate_channel_sends = 24,
    menu_id_color_flash_events = 25,
    menu_id_select_last_command = 26,
    menu_id_command_separator = 27,
    menu_id_local_echo = 28,
    menu_id_move_using_number_pad = 29,
    menu_id_main_scrollbar = 30,
    menu_id_locking_scrollback = 31,
    menu_id_url_linking = 32,
    // On the &Themes menu.
    menu_id_compact_font = 33,
    // "Enable Sounds": the system-wide sound switch.
    menu_id_system_audio = 34,
    menu_id_default_preferences = 35,

    // &Themes
    menu_id_background_red = 36,
    menu_id_background_brown = 37,
    menu_id_background_yellow = 38,
    menu_id_background_ygreen = 39,
    menu_id_background_green = 40,
    menu_id_background_cyan = 41,
    menu_id_background_blue = 42,
    menu_id_background_purple = 43,
    menu_id_background_grey = 44,
    menu_id_button_red = 45,
    menu_id_button_brown = 46,
    menu_id_button_yellow = 47,
    menu_id_button_ygreen = 48,
    menu_id_button_green = 49,
    menu_id_button_cyan = 50,
    menu_id_button_blue = 51,
    menu_id_button_purple = 52,
    menu_id_button_grey = 53,
    menu_id_style_none = 54,
    menu_id_style_solid = 55,
    menu_id_style_maze1 = 56,
    menu_id_style_maze2 = 57,
    menu_id_style_maze3 = 58,
    menu_id_style_bubbles = 59,
    menu_id_default_color_background = 60,
    menu_id_font_colors_default = 61,
    menu_id_font_colors_zmud = 62,
    menu_id_font_colors_gmud = 63,
    menu_id_font_colors_bright = 64,
    menu_id_bigger_font = 65,
    menu_id_smaller_font = 66,
    menu_id_change_font = 67,
    menu_id_change_button_font = 68,

    // &Maps
    menu_id_automap_display = 69,
    menu_id_automap_docked = 70,
    menu_id_big_map = 71,
    menu_id_medium_map = 72,
    menu_id_small_map = 73,
    menu_id_increase_map_size = 74,
    menu_id_decrease_map_size = 75,

    // &Help
    menu_id_keyboard_shortcuts = 76,
    menu_id_basic_commands = 77,
    menu_id_more_commands = 78,

    // Online &Info: the web pages. Ids 81 and 87 are bound, on no item.
    menu_id_main_web_page = 79,
    menu_id_player_forums = 80,
    menu_id_player_guides = 81,
    menu_id_help_search = 82,
    // "&Online Maps" on &Maps and "&Maps" here.
    menu_id_online_maps = 83,
    menu_id_shops_and_stores = 84,
    menu_id_spells_and_skills = 85,
    menu_id_quests = 86,
    menu_id_area_list = 87,
    menu_id_game_rules = 88,
    menu_id_all_commands = 89,
    menu_id_socials = 90,
    menu_id_faq = 91,
    menu_id_recent_changes = 92,

    // &Help, after the web pages.
    menu_id_about = 93,

    // &Popups: one check item per popup window, in order.
    menu_id_popup_first = 94,
    menu_id_popup_last = 109,
    menu_id_popups_not_connected = 110,
    menu_id_reset_popup_positions = 111,
};

// Ranges the handlers take as a whole.
enum {
    // Ids 1 to this one are the main window's own commands.
    menu_id_last_command = menu_id_about,
    // The items enabled exactly while the automap is shown.
    menu_id_map_size_first = menu_id_big_map,
    menu_id_map_size_last = menu_id_decrease_map_size,
};

// A new menu bar holding every menu of the table; the &Popups menu holds its
// disabled "Not Connected" item.
wxMenuBar *build_main_menu_bar();

// Text from outside (a popup's name) as a menu label that shows exactly that
// text: '&' doubled so it makes no mnemonic, TAB and control bytes (a TAB
// would start an accelerator) replaced by blanks, bytes of 128 and above by
// '.'; at most max_chars characters. NULL gives "".
wxString menu_label_from_text(const char *text, int max_chars = 64);
