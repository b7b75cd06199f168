// vond_image_button: a custom-drawn button that shows one of five prepared
// images (normal, hover, pressed, pressed hover, disabled) by its state and
// the pointer, flashes on request, and on a press clicks audibly and queues a
// BUTTON command event on itself. The event is handled after the mouse
// handler returns (by the class's BUTTON binding or, unhandled, its parents);
// it goes with the button if the button is destroyed first. Also the face,
// bevel and label-fitting helpers every button uses. GUI thread only.
#pragma once

#include "display/embedded_window.h"

#include <cstdint>

class vond_glyph_font;
class wxMouseEvent;

class vond_image_button : public vond_embedded_window {
  public:
    enum { state_up = 0, state_down = 1, state_disabled = 2 };
    enum { bevel_none = 0, bevel_raised = 1, bevel_sunken = 2 };

    // 20 by 20, no border; five 16 by 16 images; up, no hover, no toggle.
    vond_image_button(wxWindow *parent, wxWindowID id);

    void render(vond_bitmap &target) override;
    bool animation_callback(int elapsed_ms) override;
    // Clears hover, then shows or hides.
    bool Show(bool show = true) override;

    // Up when enabled, disabled when not; clears hover.
    void set_enabled(int enabled);
    void set_state(int new_state);
    int get_state() const { return state; }
    int is_enabled() const { return state != state_disabled; }
    void set_toggle_mode(int on) { toggle_mode = on; }
    int get_hover() const { return hover; }

    // Each stores an independent copy and redraws.
    void set_normal_image(const vond_bitmap &image);
    void set_hover_image(const vond_bitmap &image);
    void set_pressed_image(const vond_bitmap &image);
    void set_pressed_hover_image(const vond_bitmap &image);
    void set_disabled_image(const vond_bitmap &image);

    // Clears image to the face colour and, for bevel 1 or 2, bevels it at the
    // button's window size.
    void fill_face(vond_bitmap &image, const vond_rgb &face, int bevel);

    // A disabled button ignores the mouse; see track_mouse.
    void mouse_event_handler(wxMouseEvent &event);

  protected:
    // Hover, state and the press itself, whatever the state: a subclass that
    // gives disabled-looking buttons clicks of their own binds its own mouse
    // handler and calls this.
    void track_mouse(wxMouseEvent &event);
    // The click sound and the queued BUTTON event.
    void press();
    // The button's window size, each at least 1.
    void window_size(int *width, int *height) const;

    vond_bitmap normal_image;
    vond_bitmap hover_image;
    int32_t has_hover_image = 0;
    vond_bitmap pressed_image;
    vond_bitmap pressed_hover_image;
    int32_t has_pressed_hover_image = 0;
    vond_bitmap disabled_image;
    int32_t toggle_mode = 0;
    int32_t state = state_up;
    int32_t hover = 0;

  private:
    wxDECLARE_EVENT_TABLE();
};

// Two-pixel bevel on the edges of a width by height area: light = (3c + 96) / 2
// (at most 255) and dark = c / 2 per channel of the face colour; raised (1)
// has the top and left light, sunken (2) the reverse. Pixel (0, 0) is left.
void draw_bevel(vond_bitmap &image, int width, int height, const vond_rgb &face, int style);

// How many leading characters of text fit in width - 2 pixels: 0 for an
// empty text (or no font), else 1 to 254.
int fit_chars(const vond_glyph_font *font, const char *text, int width);
