/*
 * Builds eleven command buttons from a table of label, command and exit bit. It places them as a
 * pad with Up and Down above a 3 by 3 grid, and lights each button whose bit is in the exit mask.
 */
#include "display/direction_buttons.h"

#include "display/command_button.h"

namespace {

struct direction {
    const char *label;
    const char *command;
    int exit_bit; // 0: always lit
};

// Grid order: the compass rows with "Out" in the middle, then "Up", "Down".
const direction directions[vond_direction_buttons::button_count] = {
    {"NW", "nwest", 0x80}, {"N", "north", 0x01}, {"NE", "neast", 0x02},   {"W", "west", 0x40},
    {"Out", "out", 0},     {"E", "east", 0x04},  {"SW", "swest", 0x20},   {"S", "south", 0x10},
    {"SE", "seast", 0x08}, {"Up", "up", 0x100},  {"Down", "down", 0x200},
};

// Indices into both directions and buttons; they must match the table order above.
enum { out_index = 4, up_index = 9, down_index = 10 };

} // namespace

vond_direction_buttons::vond_direction_buttons(wxWindow *parent, vond_display_host &host)
    : vond_panel_manager(parent) {
    for (vond_command_button *&b : buttons)
        b = new vond_command_button(parent, host);
}

vond_direction_buttons::~vond_direction_buttons() {
    for (vond_command_button *b : buttons)
        b->Destroy();
}

void vond_direction_buttons::init_buttons() {
    for (int i = 0; i < button_count; ++i)
        buttons[i]->set_command(directions[i].label, directions[i].command, 0, command_from_client);
    buttons[out_index]->set_lit(1);
}

void vond_direction_buttons::set_ui_font(const vond_glyph_font *font) {
    for (vond_command_button *b : buttons)
        b->set_ui_font(font);
}

void vond_direction_buttons::show(bool on) {
    if (on) layout();
    for (vond_command_button *b : buttons)
        b->Show(on);
}

void vond_direction_buttons::layout() {
    // Down at x and Up at x + 49, each 48 wide, span 97 pixels, which is pad_width.
    buttons[down_index]->set_size(x, y, 48, 31);
    buttons[up_index]->set_size(x + 49, y, 48, 31);
    // Cells step 33 pixels for 31-pixel buttons: index 8 lands at x + 66, y + 99 and ends at y +
    // 130, which is pad_height.
    for (int i = 0; i < 9; ++i)
        buttons[i]->set_size(x + (i % 3) * 33, y + 33 + (i / 3) * 33, 31, 31);
}

void vond_direction_buttons::rebuild_images() {
    for (vond_command_button *b : buttons)
        b->build_images();
}

void vond_direction_buttons::enable_all() {
    for (vond_command_button *b : buttons)
        b->set_enabled(1);
}

void vond_direction_buttons::disable_all() {
    for (vond_command_button *b : buttons)
        b->set_enabled(0);
}

void vond_direction_buttons::set_exits(int mask) {
    // Out has exit bit 0 and is skipped, so it keeps the light init_buttons gave it.
    for (int i = 0; i < button_count; ++i)
        if (i != out_index) buttons[i]->set_lit((mask & directions[i].exit_bit) != 0);
}
