// vond_fkey_manager: the F-key bar, eight F-key buttons in a row whose labels
// the server sets with "bf" tags; active while a character plays.
#pragma once

#include "display/panel_manager.h"

class vond_fkey_button;
class vond_display_host;
class vond_glyph_font;

class vond_fkey_manager : public vond_panel_manager {
  public:
    enum { button_count = 8 };

    // The buttons' clicks go to host.
    vond_fkey_manager(wxWindow *parent, vond_display_host &host);
    ~vond_fkey_manager() override;

    // The bar's width for a height.
    static int get_width(int bar_height) { return 8 * bar_height - 10; }

    void show(bool shown) override;
    void layout() override;
    void rebuild_images() override;
    // Every button's label and caption fonts (vond_fkey_button).
    void set_ui_fonts(const vond_glyph_font *font, const vond_glyph_font *small_font);

    void set_active(int active);
    // The "bf" tag: name "bf" and the number (1 to 8; 9 to 12 are ignored),
    // payload the label on its first non-empty line.
    void setup_button(const char *name, const char *payload);

    // Number 1 to 8.
    vond_fkey_button *button(int number) const { return buttons[number - 1]; }

  private:
    vond_fkey_button *buttons[button_count] = {};
};
