/*
 * Manages a fixed set of twelve command buttons that the server fills and empties by number, and
 * stacks the enabled ones down the panel. setup_button reads the button number from the tag name
 * and splits the payload into a label line and a command, then lays the panel out again.
 * set_client_button and set_connect_quit do not lay out, so their result appears only after a
 * later layout or show. Every button is created on the parent window with the same host and is
 * destroyed with the manager.
 */
#include "display/hint_buttons.h"

#include "display/command_button.h"
#include "runtime/debug_log.h"
#include "runtime/decimal_number.h"
#include "runtime/fixed_string.h"

#include <cstring>

namespace {

// The button number in the digits at text (0 when there are none or they are
// past any button); end is left after the digits.
int read_number(const char *text, const char **end) {
    *end = text;
    // A name with no digit after its first character leaves end at text and yields 0, which
    // setup_button rejects as out of range.
    if (*text < '0' || *text > '9') return 0;
    int64_t n = 0;
    // Any failure to read the digits also yields 0, so a number too large to read is rejected in
    // the same way as a missing one.
    return vond_read_decimal(text, 0, INT32_MAX, &n, end) == vond_decimal_ok ? int(n) : 0;
}

} // namespace

vond_hint_buttons::vond_hint_buttons(wxWindow *parent, vond_display_host &host)
    : vond_panel_manager(parent) {
    for (vond_command_button *&b : buttons)
        b = new vond_command_button(parent, host);
}

vond_hint_buttons::~vond_hint_buttons() {
    for (vond_command_button *b : buttons)
        b->Destroy();
}

void vond_hint_buttons::set_ui_font(const vond_glyph_font *font) {
    for (vond_command_button *b : buttons)
        b->set_ui_font(font);
}

// Showing only lays out, and layout then decides which buttons are visible; hiding hides every
// button whether it is set or not.
void vond_hint_buttons::show(bool on) {
    if (on) {
        layout();
        return;
    }
    for (vond_command_button *b : buttons)
        b->Show(false);
}

// Trace with buttons 1 and 2 enabled, 3 disabled and 4 enabled: 1 goes at y+16, 2 at y+49, 3 is
// hidden and breaks the run, and 4 goes at y+98. Each button takes its 26-pixel height plus a
// 7-pixel gap.
void vond_hint_buttons::layout() {
    // Returns at once while shown is clear, so the buttons stay as they are until the panel is
    // shown.
    if (!shown) return;
    int row_y = y;
    bool previous_set = false;
    for (vond_command_button *b : buttons) {
        if (!b->is_enabled()) {
            b->Show(false);
            previous_set = false;
            continue;
        }
        b->Show(true);
        if (!previous_set) row_y += 16;
        b->set_size(x, row_y, button_width, button_height);
        b->redraw();
        row_y += 33;
        previous_set = true;
    }
}

void vond_hint_buttons::rebuild_images() {
    for (vond_command_button *b : buttons)
        b->build_images();
}

void vond_hint_buttons::setup_button(const char *name, const char *payload) {
    const char *after = name;
    // For "b5", the digits are read from the text after the first character and give 5; a null or
    // empty name gives 0.
    const int number = name && *name ? read_number(name + 1, &after) : 0;
    if (number < 1 || number > button_count) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Warning in vond_hint_buttons::setup_button(), requested "
                                     "button number %d is bogus.  Ignoring.\n",
                                     number);
        return;
    }
    // A 't' directly after the digits makes the whole tag a no-op, even for a valid number.
    if (*after == 't') return;
    if (!payload) payload = "";
    vond_fixed_string label;
    const char *p = payload;
    // The label is everything before the first newline.
    for (; *p && *p != '\n'; ++p)
        label.append_char(*p);
    // With no newline the command is the empty string at the end, so a payload made of a label
    // alone clears the button.
    const char *command = *p == '\n' ? p + 1 : p;
    vond_command_button *b = buttons[number - 1];
    if (!*command) {
        b->clear();
        b->set_lit(0);
    } else {
        // Commands set here carry the server origin, which keeps them apart from the client's own
        // Connect and Quit.
        b->set_command(label.text(), command, 1, command_from_server);
        b->set_lit(1);
    }
    layout();
}

void vond_hint_buttons::clear_buttons() {
    for (vond_command_button *b : buttons)
        b->clear();
    layout();
}

void vond_hint_buttons::reset_buttons() {
    for (vond_command_button *b : buttons)
        b->set_command("", "", 0);
    layout();
}

void vond_hint_buttons::set_client_button(int number, const char *label, const char *command) {
    if (number < 1 || number > button_count) return;
    vond_command_button *b = buttons[number - 1];
    b->set_command(label, command, 1, command_from_client);
    b->set_lit(1);
}

void vond_hint_buttons::set_connect_quit() {
    set_client_button(1, "Connect", "connect");
    set_client_button(button_count, "Quit", "quit");
}

void vond_hint_buttons::flash_all() {
    for (vond_command_button *b : buttons)
        b->start_flash();
}
