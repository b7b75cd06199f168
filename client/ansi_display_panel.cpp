/*
 * Forwards each text_display_panel call unchanged to the wrapped vond_ansi_display, so the session
 * drives the main output or a popup through one interface.
 */
#include "client/ansi_display_panel.h"

#include "display/ansi_display.h"
#include "display/text_control.h"

void ansi_display_panel::display_socket_data(const char *text, int length) {
    display.display_socket_data(text, length);
}

void ansi_display_panel::add_text(const char *text) {
    display.add_text(text);
}

void ansi_display_panel::set_text_color(int a, int b) {
    display.set_text_color(a, b);
}

void ansi_display_panel::unlock_scrolling() {
    display.scroll_unlock();
}

void ansi_display_panel::refresh_display() {
    display.refresh_display();
}

// Reads the display's text_added field directly rather than through a method; clear_text_added
// below sets that same field to 0.
int ansi_display_panel::text_added() {
    return display.text_added;
}

void ansi_display_panel::clear_text_added() {
    display.text_added = 0;
}

void ansi_display_panel::suspend_updates() {
    display.suspend_updates();
}

void ansi_display_panel::resume_updates() {
    display.resume_updates();
}

void ansi_display_panel::clear() {
    display.clear();
}

int ansi_display_panel::get_scroll_position() {
    return display.get_scroll_position();
}

void ansi_display_panel::set_scroll_position(int position) {
    display.set_scroll_position(position);
}

void ansi_display_panel::scroll_to_end() {
    display.scroll_to_end();
}

// Colour-flash text goes to the display's text control, not to the display itself.
void ansi_display_panel::parse_colorflash(const char *text) {
    display.textctrl->parse_colorflash(text);
}
