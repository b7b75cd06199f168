// vond_label_button: an image button that draws its own five images from the
// current button theme with a centred label in the UI font, lit (highlighted)
// or not. The images are rebuilt whenever label, lit flag, size, theme or
// font change (build_images). GUI thread only.
#pragma once

#include "display/image_button.h"

#include <cstdint>

class vond_label_button : public vond_image_button {
  public:
    enum { max_label = 400 };

    // Lit, empty label.
    vond_label_button(wxWindow *parent, wxWindowID id);

    // Rebuilds the images when the size changed.
    void update(bool size_changed) override;
    virtual void build_images();

    // At most 400 characters are kept; NULL is empty. Rebuilds the images.
    void set_label(const char *text);
    const char *get_label() const { return label; }
    void set_lit(int on);
    int is_lit() const { return lit; }
    // The UI font the label is drawn in (NULL: no label); kept, not owned.
    // Rebuilds the images.
    void set_ui_font(const vond_glyph_font *font);

    // The label centred in the button in the UI font: the characters that
    // fit, cut at the right; a label wider than the button starts at x 0.
    void draw_label(vond_bitmap &image, const char *text, const vond_rgb &colour);

  protected:
    // One image: face (and bevel), outline slot (or -1), then the label.
    void compose(vond_bitmap &image, int face_slot, int bevel, int outline_slot, int label_slot);

    char label[max_label + 1] = {};
    const vond_glyph_font *ui_font = nullptr;
    int32_t lit = 1;
};
