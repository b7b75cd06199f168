/*
 * Keeps one copy of the installed hook table and forwards each display call to its entry. A NULL
 * entry gets a fixed default answer, and with no table installed every call gets its default.
 */
#include "display/display_hooks.h"

namespace {

// Zero-initialised, so every entry is NULL until a table is installed.
vond_display_hooks installed = {};

} // namespace

void vond_display_set_hooks(const vond_display_hooks *hooks) {
    // The table is copied, so the caller's struct need not outlive the call; NULL resets every
    // entry to NULL and so restores the defaults.
    installed = hooks ? *hooks : vond_display_hooks{};
}

int display_transfer_focus_main(wxWindow *window) {
    return installed.transfer_focus_main ? installed.transfer_focus_main(window) : 0;
}

void display_open_url(const char *url) {
    if (installed.open_url) installed.open_url(url);
}

void display_paste_into_input_line() {
    if (installed.paste_into_input_line) installed.paste_into_input_line();
}

void display_refresh_status_bar() {
    if (installed.refresh_status_bar) installed.refresh_status_bar();
}

int display_is_playing() {
    return installed.is_playing ? installed.is_playing() : 0;
}

// The font getters give NULL without a hook, so callers can receive no font.
vond_glyph_font *display_text_font() {
    return installed.text_font ? installed.text_font() : nullptr;
}

int display_url_hotlinking() {
    return installed.url_hotlinking ? installed.url_hotlinking() : 1;
}

int display_compact_mode() {
    return installed.compact_mode ? installed.compact_mode() : 0;
}

int display_mw_scrollbar_enable() {
    return installed.mw_scrollbar_enable ? installed.mw_scrollbar_enable() : 1;
}

int display_automap_display() {
    return installed.automap_display ? installed.automap_display() : 1;
}

int display_group_status_display() {
    return installed.group_status_display ? installed.group_status_display() : 1;
}

vond_glyph_font *display_ui_font() {
    return installed.ui_font ? installed.ui_font() : nullptr;
}

vond_glyph_font *display_ui_font_small() {
    return installed.ui_font_small ? installed.ui_font_small() : nullptr;
}

void display_process_command_line(const char *line, int echo, int origin) {
    // Without a hook the line is dropped silently, with no log.
    if (installed.process_command_line) installed.process_command_line(line, echo, origin);
}

void display_unlock_main_output() {
    if (installed.unlock_main_output) installed.unlock_main_output();
}

int display_automap_size() {
    return installed.automap_size ? installed.automap_size() : 9;
}

void display_store_automap_size(int size) {
    if (installed.store_automap_size) installed.store_automap_size(size);
}

int display_main_output_following() {
    return installed.main_output_following ? installed.main_output_following() : 1;
}

int display_group_status_inverted_bars() {
    return installed.group_status_inverted_bars ? installed.group_status_inverted_bars() : 1;
}

int display_current_layout() {
    // With no hook the layout is 2, which the header lists as left bottom.
    return installed.current_layout ? installed.current_layout() : 2;
}
