// vond_direction_buttons: the direction pad, eleven command buttons (a 3 by 3
// compass grid with "Out" in the middle, and "Up" and "Down" above it). The
// server enables and disables the pad and lights the exits of the room.
#pragma once

#include "display/panel_manager.h"

class vond_command_button;
class vond_display_host;
class vond_glyph_font;

class vond_direction_buttons : public vond_panel_manager {
  public:
    enum { button_count = 11, pad_width = 97, pad_height = 130 };

    // The buttons' clicks go to host.
    vond_direction_buttons(wxWindow *parent, vond_display_host &host);
    ~vond_direction_buttons() override;

    // Labels and commands, "Out" lit, all disabled.
    void init_buttons();
    int get_width() const { return pad_width; }
    int get_height() const { return pad_height; }

    void show(bool shown) override;
    void layout() override;
    void rebuild_images() override;
    // Every button's label font (label buttons).
    void set_ui_font(const vond_glyph_font *font);

    void enable_all();
    void disable_all();
    // Lights each button whose exit bit is in mask; "Out" stays lit.
    void set_exits(int mask);

    vond_command_button *button(int index) const { return buttons[index]; }

  private:
    vond_command_button *buttons[button_count] = {};
};
