/*
 * Checks the colour tables behind button and background themes. Each theme value selects its own
 * button and background tables, read through theme_color and through the current-theme accessors.
 * Fixed entries at the ends of the tables hold set colours, and values outside the theme list fall
 * back to the blue tables without logging. Switching changes global current-theme state, so every
 * test that switches uses a guard that restores the start-up choice on any exit.
 */
#include "display/colour_themes.h"

#include "tests/support/debug_log_capture.h"

#include <gtest/gtest.h>

namespace {

// Switches back to the start-up choice so other tests see the usual colours.
struct theme_restore {
    // As a local object it is destroyed on every exit from the test body, so a failed check cannot
    // leave another theme selected for later tests.
    ~theme_restore() {
        switch_button_theme(theme_blue);
        switch_background_theme(theme_red);
    }
};

// Each row is read three ways: theme_color for the lit face, the current button table for the
// pressed face, and the current background table for the dark shade.
TEST(colour_themes, each_value_selects_its_own_tables) {
    struct row {
        int value;
        vond_rgb lit_face;     // slot 3
        vond_rgb pressed_face; // slot 15
        vond_rgb background_dark;
    };
    const row rows[] = {
        {theme_yellow, {96, 96, 96}, {48, 48, 48}, {32, 32, 0}},
        {theme_blue, {0, 0, 80}, {0, 0, 48}, {0, 0, 32}},
        {theme_red, {80, 0, 0}, {48, 0, 0}, {32, 0, 0}},
        {theme_brown, {80, 48, 32}, {48, 32, 16}, {32, 16, 8}},
        {theme_yellow_green, {72, 96, 0}, {32, 48, 0}, {16, 32, 0}},
        {theme_green, {0, 80, 0}, {0, 48, 0}, {0, 32, 0}},
        {theme_cyan, {0, 64, 80}, {0, 32, 48}, {0, 24, 48}},
        {theme_purple, {80, 0, 80}, {48, 0, 48}, {32, 0, 32}},
        {theme_grey, {80, 80, 80}, {32, 32, 32}, {16, 16, 16}},
    };
    theme_restore restore;
    for (const row &r : rows) {
        SCOPED_TRACE(r.value);
        switch_button_theme(r.value);
        switch_background_theme(r.value);
        EXPECT_EQ(theme_color(slot_lit_face), r.lit_face);
        EXPECT_EQ(current_button_theme().colors[slot_pressed_face], r.pressed_face);
        EXPECT_EQ(current_background_theme().dark, r.background_dark);
    }
}

// The tables are read by value without switching, so this test needs no restore guard.
TEST(colour_themes, table_ends_hold_the_first_and_last_slots) {
    const vond_button_theme &yellow = button_theme_for(theme_yellow);
    EXPECT_EQ(yellow.colors[0], (vond_rgb{192, 192, 0}));
    EXPECT_EQ(yellow.colors[25], (vond_rgb{96, 96, 96}));
    const vond_button_theme &grey = button_theme_for(theme_grey);
    EXPECT_EQ(grey.colors[0], (vond_rgb{192, 192, 192}));
    EXPECT_EQ(grey.colors[23], (vond_rgb{64, 64, 64}));
    const vond_background_theme &cyan = background_theme_for(theme_cyan);
    EXPECT_EQ(cyan.light, (vond_rgb{0, 56, 80}));
    EXPECT_EQ(cyan.medium, (vond_rgb{0, 40, 64}));
}

// Each value first switches to yellow, so a value that failed to switch would leave yellow in
// place rather than blue. The check compares addresses, so the fallback must be the very blue
// table itself. The captured log must stay empty across all five values.
TEST(colour_themes, unknown_values_draw_blue_without_a_log_line) {
    debug_log_capture log(3);
    theme_restore restore;
    for (int value : {5, -1, 3, 91, 1000}) {
        SCOPED_TRACE(value);
        switch_button_theme(theme_yellow);
        switch_button_theme(value);
        switch_background_theme(value);
        EXPECT_EQ(&current_button_theme(), &button_theme_for(theme_blue));
        EXPECT_EQ(&current_background_theme(), &background_theme_for(theme_blue));
    }
    EXPECT_EQ(log.text(), "");
}

} // namespace
