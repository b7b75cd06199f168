/*
 * Creates one vond_fkey_button per slot, numbered from 1, and passes show, layout, image rebuilds,
 * fonts and the active state on to every button. setup_button reads the slot number from the
 * digits that start at the third character of the tag name, and gives that button the first line
 * of the payload that is not a bare line feed as its label.
 */
#include "display/fkey_manager.h"

#include "display/fkey_button.h"
#include "runtime/debug_log.h"
#include "runtime/decimal_number.h"
#include "runtime/fixed_string.h"

vond_fkey_manager::vond_fkey_manager(wxWindow *parent, vond_display_host &host)
    : vond_panel_manager(parent) {
    for (int i = 0; i < button_count; ++i)
        buttons[i] = new vond_fkey_button(parent, host, i + 1);
}

vond_fkey_manager::~vond_fkey_manager() {
    for (vond_fkey_button *b : buttons)
        b->Destroy();
}

void vond_fkey_manager::show(bool on) {
    for (vond_fkey_button *b : buttons)
        b->Show(on);
}

void vond_fkey_manager::layout() {
    // Buttons are squares 5 pixels shorter than the bar (at least 1), spaced 3 apart: a bar 30
    // high gives 25-pixel squares at x+3, x+31 and so on to x+199, the last ending at x+224.
    const int side = height < 6 ? 1 : height - 5;
    for (int k = 0; k < button_count; ++k)
        buttons[k]->set_size(x + 3 + k * (side + 3), y + 3, side, side);
}

void vond_fkey_manager::rebuild_images() {
    for (vond_fkey_button *b : buttons)
        b->build_images();
}

void vond_fkey_manager::set_ui_fonts(const vond_glyph_font *font,
                                     const vond_glyph_font *small_font) {
    for (vond_fkey_button *b : buttons)
        b->set_ui_fonts(font, small_font);
}

void vond_fkey_manager::set_active(int active) {
    for (vond_fkey_button *b : buttons)
        b->set_active(active);
}

void vond_fkey_manager::setup_button(const char *name, const char *payload) {
    // "bf" and the key's digits; none, a sign or a number past any key is 0.
    int64_t number = 0;
    if (!name || !name[0] || !name[1] || name[2] < '0' || name[2] > '9' ||
        vond_read_decimal(name + 2, 0, INT32_MAX, &number) != vond_decimal_ok)
        number = 0;
    // Numbers 9 to 12 are dropped without the warning that the other bad numbers get.
    if (number >= 9 && number <= 12) return;
    if (number < 1 || number > button_count) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Warning in vond_fkey_manager::setup_button(), requested "
                                     "button number %d is bogus.  Ignoring.\n",
                                     int(number));
        return;
    }
    if (!payload) payload = "";
    while (*payload == '\n')
        ++payload;
    vond_fixed_string label;
    for (const char *p = payload; *p && *p != '\n'; ++p)
        label.append_char(*p);
    vond_fkey_button *b = buttons[number - 1];
    // An empty first line passes no label and 0 instead of the text and 1; only the text up to the
    // next line feed is ever used.
    if (label.length() > 0)
        b->setup(label.text(), 1);
    else
        b->setup(nullptr, 0);
}
