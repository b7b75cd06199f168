/*
 * Adapters pass the session's group, stats-bar and status-bar calls on to their windows. The
 * stats-bar panel keeps its own values and copies them into the bar on every refresh, show and
 * reset. The show methods tell the layout listener only when visibility changes; the reset methods
 * tell it whenever the bar was shown before.
 */
#include "client/bar_panels.h"

#include <cstring>

#include "display/group_display.h"
#include "display/stats_bar.h"
#include "display/status_bar.h"

void group_display_panel::parse_update(const char *data) {
    // Null data is passed on as an empty string.
    display.parse_update(data ? data : "");
}

void group_display_panel::reset_and_hide() {
    display.clear();
}

void stats_bar_display_panel::copy_values() {
    vond_stats_bar &b = bar;
    // Compared before the copy, because afterwards the flags would always match.
    const bool flags_changed = b.show_points != values.show_points ||
                               b.show_exp != values.show_exp || b.show_enemy != values.show_enemy;
    b.hp = values.hp, b.hp_max = values.hp_max;
    b.mana = values.mana, b.mana_max = values.mana_max;
    b.move = values.move, b.move_max = values.move_max;
    b.show_points = values.show_points;
    b.show_exp = values.show_exp;
    b.show_enemy = values.show_enemy;
    // exp is a fixed array and is copied whole by its size.
    memcpy(b.exp, values.exp, sizeof b.exp);
    b.enemy_name.assign(values.enemy_name.text());
    b.enemy_percent = values.enemy_percent;
    // Only a change of flag needs a new layout; changed values alone only need the redraw.
    if (flags_changed) b.layout();
}

void stats_bar_display_panel::refresh() {
    copy_values();
    bar.redraw();
}

void stats_bar_display_panel::show(int on) {
    copy_values();
    const bool was_shown = bar.IsShown();
    bar.Show(on != 0);
    if (was_shown != (on != 0)) layout.bar_shown_or_hidden();
    bar.redraw();
}

void stats_bar_display_panel::reset() {
    // The values are reset first, so the copy after bar.reset puts their defaults into the bar.
    values.reset();
    const bool was_shown = bar.IsShown();
    bar.reset();
    copy_values();
    if (was_shown) layout.bar_shown_or_hidden();
}

void status_bar_display_panel::add_ping_sample(int ms) {
    bar.add_ping_sample(ms);
}

void status_bar_display_panel::refresh() {
    bar.redraw();
}

void status_bar_display_panel::update_sky_display(const char *text) {
    bar.update_sky_display(text);
}

void status_bar_display_panel::set_icons(const char *text) {
    bar.set_icons(text);
}

void status_bar_display_panel::show(int on) {
    const bool was_shown = bar.IsShown();
    bar.Show(on != 0);
    if (was_shown != (on != 0)) layout.bar_shown_or_hidden();
}

void status_bar_display_panel::show_sky(int on) {
    bar.sky->Show(on != 0);
}

void status_bar_display_panel::reset_and_hide() {
    const bool was_shown = bar.IsShown();
    bar.reset();
    // After the reset, the sky display's visibility comes from the character's sky_bar setting.
    show_sky(config.get(character_config_panel::sky_bar));
    if (was_shown) layout.bar_shown_or_hidden();
}
