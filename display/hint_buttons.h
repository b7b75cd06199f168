// vond_hint_buttons: twelve command buttons, numbered 1 to 12, that the server
// fills with "b" tags (a label line, then the command) and empties with
// "bclear". Only set buttons are shown, stacked from the panel's top; each run
// of consecutive set buttons starts after a 16-pixel gap. Their commands carry
// the server origin; only the client's own Connect and Quit carry the
// client's.
#pragma once

#include "display/panel_manager.h"

class vond_command_button;
class vond_display_host;
class vond_glyph_font;

class vond_hint_buttons : public vond_panel_manager {
  public:
    enum { button_count = 12, button_width = 97, button_height = 26 };

    // The buttons' clicks go to host.
    vond_hint_buttons(wxWindow *parent, vond_display_host &host);
    ~vond_hint_buttons() override;

    void show(bool shown) override;
    void layout() override;
    void rebuild_images() override;
    // Every button's label font (label buttons).
    void set_ui_font(const vond_glyph_font *font);

    // The "b" tag: name "b" and the number (1 to 12), payload a label line
    // and the command; a command-less payload clears the button.
    void setup_button(const char *name, const char *payload);
    // "bclear": every button emptied and disabled.
    void clear_buttons();
    // Connect and disconnect: emptied and disabled, lit flags kept.
    void reset_buttons();
    // A client-defined button (number 1 to 12), enabled and lit.
    void set_client_button(int number, const char *label, const char *command);
    // After a disconnect: 1 "Connect" and 12 "Quit". No layout.
    void set_connect_quit();
    void flash_all();

    // Number 1 to 12.
    vond_command_button *button(int number) const { return buttons[number - 1]; }

  private:
    vond_command_button *buttons[button_count] = {};
};
