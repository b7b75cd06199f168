// The one table of the per-character settings that reach the screen or the
// server: for each, its field, its accessors, its menu item (a check item or
// a group of radio items), whether the setter ignores an unchanged value,
// its place in the "rclstatus" settings report and the panel it switches.
// The accessors, the menus and the settings report all read it. GUI thread
// only.
#pragma once

#include <cstdint>

#include "client/menu_items.h"
#include "client/rconfig.h"

enum setting_menu_kind { setting_no_menu, setting_check, setting_radio };

// What a setter does beyond storing, checking its item and reporting.
enum setting_effect {
    effect_none,
    effect_layout,         // direction, hint, F-key and popup buttons
    effect_status_bar,     // shown while playing
    effect_sky,            // the status bar's sky display, while playing
    effect_stats_flag,     // one of the stats bar's three flags
    effect_group,          // 0 hides the group display
    effect_channel,        // the channel window
    effect_current_layout, // the whole layout change
    effect_button_theme,   // re-theme without background rebuild
    effect_background,     // re-theme with background rebuild
    effect_scrollbar,      // the main output's scroll bar
    effect_text_font,      // compact mode: line heights
};

struct setting_radio_item {
    int value;
    int menu_id;
};

struct setting_entry {
    const char *name;
    int32_t RConfig::*field;
    int (*get)();
    void (*set)(int value);
    setting_menu_kind kind;
    // The check item, or 0.
    int menu_id;
    // The radio items by value; the first is what other values show.
    const setting_radio_item *radio;
    int radio_count;
    // 1: the setter returns at once when the value is unchanged.
    int change_test;
    // 2 to 19 (a character) or 21 to 23 (the three numbers) in the report
    // line; 0 when not reported.
    int report_position;
    setting_effect effect;
};

extern const setting_entry settings_table[];
extern const int settings_table_size;

// NULL when name is not in the table.
const setting_entry *find_setting(const char *name);
const setting_entry *find_setting_by_field(int32_t RConfig::*field);
// The setting whose check or radio item is id, else NULL; *value (when
// given) is the radio item's value, or 1 for a check item.
const setting_entry *find_setting_by_menu_id(int id, int *value);
// The menu item that shows value: its own radio item, else the group's
// fallback (what is drawn for it); the check item for check settings.
int setting_menu_item(const setting_entry &entry, int value);

// The check mark or radio selection of menu item id on the main window's
// menu bar; nothing when there is no bar or no such checkable item (yet).
void set_menu_item_checked(int id, int on);
// The enabled state of item id, with the same tolerance.
void set_menu_item_enabled(int id, int on);
// 1 when item id exists and is checked (tests and the menus).
int is_menu_item_checked(int id);

// The font-colour radio items and the item showing setting (others show the
// default palette's item).
int font_colors_menu_item(int setting);
