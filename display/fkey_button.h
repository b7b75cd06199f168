// vond_fkey_button: one of the eight function-key buttons. It shows its
// caption "F1" to "F8" and, while active (in play), the server's label
// wrapped into two lines; a click while playing sends its key word "f01" to
// "f08" without echo. GUI thread only.
#pragma once

#include "display/image_button.h"
#include "runtime/fixed_string.h"

#include <cstdint>

class wxCommandEvent;
class vond_display_host;
class vond_glyph_font;

class vond_fkey_button : public vond_image_button {
  public:
    enum { max_label = 400, line_two_most = 98 };

    // number 1 to 8, also the window id; set up empty and idle. Clicks go
    // to host.
    vond_fkey_button(wxWindow *parent, vond_display_host &host, int number);

    // Re-wraps the label and rebuilds the images, whatever the argument.
    void update(bool size_changed) override;
    void build_images();

    // Label (NULL: none; at most 400 characters kept) and active look.
    void setup(const char *label_text, int active_flag);
    void set_active(int active_flag);
    // The label's font and the smaller caption font (NULL: not drawn); kept,
    // not owned. Re-wraps the label and rebuilds the images.
    void set_ui_fonts(const vond_glyph_font *font, const vond_glyph_font *small_font);

    void click_handler(wxCommandEvent &event);

    const char *get_label() const { return label; }
    const char *get_key_word() const { return key_word; }
    int is_active() const { return active; }
    const char *line_one() const { return line1.text(); }
    const char *line_two() const { return line2.text(); }

  private:
    // The label into line 1 and line 2 at the button's width.
    void wrap_label();
    void compose(vond_bitmap &image, int face_slot, int bevel, int outline_slot, int line_slot);

    vond_display_host &host;
    const vond_glyph_font *ui_font = nullptr;
    const vond_glyph_font *ui_font_small = nullptr;
    char label[max_label + 1] = {};
    char key_word[max_label + 1] = {};
    int32_t active = 0;
    int32_t number;
    vond_fixed_string caption;
    vond_fixed_string line1;
    vond_fixed_string line2;
    wxDECLARE_EVENT_TABLE();
};

// The two-line wrap of an F-key label at a width of pixels, in font.
void wrap_fkey_label(const vond_glyph_font *font, const char *label, int width,
                     vond_fixed_string &line1, vond_fixed_string &line2);
