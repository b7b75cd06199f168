// The two built-in colour-theme tables: 26 button colours (faces, labels,
// hover outlines, panel frames) and 3 background colours. The tables are
// constant data, so a current theme exists from the first instruction on;
// switching only changes which table is current. Readers take the colours at
// the moment they draw. GUI thread only.
#pragma once

#include "runtime/named_colours.h"

enum { theme_count = 9, button_theme_slots = 26 };

// The values stored in the settings; any other value means blue.
enum theme_value {
    theme_yellow = 0,
    theme_blue = 1,
    theme_red = 2,
    theme_brown = 40,
    theme_yellow_green = 50,
    theme_green = 60,
    theme_cyan = 70,
    theme_purple = 80,
    theme_grey = 90,
};

// What each button-theme slot colours. "Lit" buttons are set or existing
// (hints, exits); F-key buttons are active (in play) or idle.
enum button_theme_slot {
    slot_automap_frame = 0,
    slot_panel_outline = 1, // group display and stats bar
    slot_lit_face = 3,      // also active F-key faces and channel tabs
    slot_lit_label = 4,
    slot_lit_hover_outline = 5,
    slot_lit_hover_face = 6,
    slot_lit_hover_label = 7,
    slot_unlit_face = 9, // also an idle F-key under the pointer
    slot_unlit_label = 10,
    slot_unlit_hover_outline = 11,
    slot_unlit_hover_face = 12,
    slot_unlit_hover_label = 13,
    slot_pressed_hover_outline = 14,
    slot_pressed_face = 15,
    slot_pressed_label = 16,
    slot_toggled_face = 18, // also channel tab and page buttons
    slot_toggled_label = 19,
    slot_toggled_hover_outline = 20,
    slot_toggled_hover_face = 21,
    slot_toggled_hover_label = 22,
    slot_disabled_face = 24, // also idle F-key faces
    slot_disabled_label = 25,
};

struct vond_button_theme {
    vond_rgb colors[button_theme_slots];
};

struct vond_background_theme {
    vond_rgb light;
    vond_rgb medium;
    vond_rgb dark;
};

// The table for a settings value; unknown values give blue.
const vond_button_theme &button_theme_for(int value);
const vond_background_theme &background_theme_for(int value);

// The current tables. Until the first switch: blue buttons on a red
// background, a new character's choice.
const vond_button_theme &current_button_theme();
const vond_background_theme &current_background_theme();
// Shorthand for current_button_theme().colors[slot]; slot 0 to 25.
const vond_rgb &theme_color(int slot);

// Make the table for a settings value current (unknown: blue, silently).
// Callers re-theme their windows afterwards.
void switch_button_theme(int value);
void switch_background_theme(int value);
