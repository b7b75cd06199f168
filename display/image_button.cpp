/*
 * Draws a custom button from one of five stored images, chosen by its state and by whether the
 * pointer hovers over it. It tracks the pointer to keep state and hover current, and on a press it
 * plays the click sound and queues a BUTTON event on itself. The public mouse handler drops all
 * input while the button is disabled; track_mouse does the state work for that handler and for
 * subclasses. Each image setter and each change of state or hover ends in redraw, so render picks
 * up the new values. draw_bevel and fit_chars are free helpers for building faces and fitting
 * labels.
 */
#include "display/image_button.h"

#include "display/glyph_font.h"
#include "display/display_sounds.h"

#include <wx/event.h>

// clang-format off
wxBEGIN_EVENT_TABLE(vond_image_button, vond_embedded_window)
    EVT_MOUSE_EVENTS(vond_image_button::mouse_event_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_image_button::vond_image_button(wxWindow *parent, wxWindowID id)
    : vond_embedded_window(parent, id, "image button", wxDefaultPosition, wxSize(20, 20),
                           wxBORDER_NONE) {}

void vond_image_button::window_size(int *width, int *height) const {
    GetClientSize(width, height);
    // A window reporting 0 by 0, for example before it is laid out, gives a 1 by 1 area, so bevel
    // drawing never gets a zero or negative size.
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

void vond_image_button::render(vond_bitmap &target) {
    const vond_bitmap *image = &normal_image;
    // Up shows the normal image, or the hover image only when one has been set. Down prefers the
    // pressed-hover image while hovering. Any other state value shows the disabled image.
    if (state == state_up) {
        if (hover && has_hover_image) image = &hover_image;
    } else if (state == state_down) {
        image = hover && has_pressed_hover_image ? &pressed_hover_image : &pressed_image;
    } else {
        image = &disabled_image;
    }
    target.DrawBitmapIgnoreAlpha(*image, 0, 0);
    // The flash outline is drawn over whichever image was chosen.
    if (is_flashing())
        target.DrawOutline(flash_frame_colour(), target.GetWidth(), target.GetHeight());
}

bool vond_image_button::animation_callback(int elapsed_ms) {
    return flash_tick(elapsed_ms);
}

bool vond_image_button::Show(bool show) {
    // A button shown again starts without the hover look until the pointer is next seen over it.
    hover = 0;
    return vond_embedded_window::Show(show);
}

void vond_image_button::set_enabled(int enabled) {
    hover = 0;
    // Re-enabling always lands in the up state, even if the button was down before it was
    // disabled.
    state = enabled ? state_up : state_disabled;
    redraw();
}

void vond_image_button::set_state(int new_state) {
    state = new_state;
    redraw();
}

void vond_image_button::set_normal_image(const vond_bitmap &image) {
    normal_image.CopyFrom(image);
    redraw();
}

void vond_image_button::set_hover_image(const vond_bitmap &image) {
    hover_image.CopyFrom(image);
    has_hover_image = 1;
    redraw();
}

void vond_image_button::set_pressed_image(const vond_bitmap &image) {
    pressed_image.CopyFrom(image);
    redraw();
}

void vond_image_button::set_pressed_hover_image(const vond_bitmap &image) {
    pressed_hover_image.CopyFrom(image);
    has_pressed_hover_image = 1;
    redraw();
}

void vond_image_button::set_disabled_image(const vond_bitmap &image) {
    disabled_image.CopyFrom(image);
    redraw();
}

void vond_image_button::fill_face(vond_bitmap &image, const vond_rgb &face, int bevel) {
    // Any bevel value other than raised or sunken gives a flat face. The bevel follows the window
    // size, not the image size.
    image.Clear(face);
    if (bevel == bevel_raised || bevel == bevel_sunken) {
        int width = 0, height = 0;
        window_size(&width, &height);
        draw_bevel(image, width, height, face, bevel);
    }
}

void vond_image_button::mouse_event_handler(wxMouseEvent &event) {
    // Because even leave events are dropped while disabled, hover can be stale here; set_enabled
    // clears it on re-enable.
    if (state == state_disabled) return;
    track_mouse(event);
}

void vond_image_button::track_mouse(wxMouseEvent &event) {
    const int old_state = state;
    const int old_hover = hover;
    // The toolkit may report the pointer crossing the edge only as motion
    // outside (or inside) the window: while a button is held, and after a
    // release outside, when no enter event follows. Motion counts too.
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    const wxPoint at = event.GetPosition();
    const bool inside = at.x >= 0 && at.y >= 0 && at.x < width && at.y < height;
    const bool crossing = event.Leaving() || event.Entering();
    // Leaving a non-toggle button releases it visually. The press itself already fired on the
    // button-down.
    if (event.Leaving() || (!crossing && hover && !inside)) {
        hover = 0;
        if (!toggle_mode) state = state_up;
    } else if (event.Entering() ||
               (!crossing && !hover && inside && (event.Dragging() || event.Moving()))) {
        hover = 1;
    }
    // Crossing events never count as clicks.
    if (!crossing) {
        if (toggle_mode) {
            // ButtonDown() is false for double-click events.
            if (event.ButtonDown(wxMOUSE_BTN_ANY)) {
                // In toggle mode each press of any mouse button flips the state and fires a press.
                state = state == state_down ? state_up : state_down;
                press();
            }
        } else if (event.LeftDown()) {
            // The press fires on left-down, not on release.
            state = state_down;
            press();
        } else if (event.LeftUp()) {
            // A left release anywhere the window still sees it returns the button to up.
            state = state_up;
        }
    }
    // Redraws only when state or hover actually changed.
    if (state != old_state || hover != old_hover) redraw();
}

void vond_image_button::press() {
    // QueueEvent takes ownership of the event, so it is never deleted here.
    wxCommandEvent *click = new wxCommandEvent(wxEVT_BUTTON, 0);
    click->SetEventObject(this);
    // Queued on the button itself: it is dropped if the button goes first.
    GetEventHandler()->QueueEvent(click);
    play_display_sound(vond_display_sound::button_click);
}

void draw_bevel(vond_bitmap &image, int width, int height, const vond_rgb &face, int style) {
    // With c = 100 this gives (300 + 96) / 2 = 198; with c = 200 it gives 348, which is clamped to
    // 255.
    auto light_of = [](int c) { return (3 * c + 96) / 2 > 255 ? 255 : (3 * c + 96) / 2; };
    const vond_rgb light{light_of(face.red), light_of(face.green), light_of(face.blue)};
    const vond_rgb dark{face.red / 2, face.green / 2, face.blue / 2};
    // Sunken swaps the two colours, giving a dark top and left edge.
    const vond_rgb &top_left = style == vond_image_button::bevel_sunken ? dark : light;
    const vond_rgb &bottom_right = style == vond_image_button::bevel_sunken ? light : dark;
    // The top and left strokes are drawn first, as two one-pixel bands each; the bottom and right
    // bands follow.
    image.DrawLine(0, 1, 0, height - 1, top_left);
    image.DrawLine(1, 1, 1, height - 2, top_left);
    image.DrawLine(1, 0, width - 1, 0, top_left);
    image.DrawLine(1, 1, width - 2, 1, top_left);
    image.DrawLine(width - 1, 1, width - 1, height - 1, bottom_right);
    image.DrawLine(width - 2, 2, width - 2, height - 2, bottom_right);
    image.DrawLine(1, height - 1, width - 1, height - 1, bottom_right);
    image.DrawLine(2, height - 2, width - 2, height - 2, bottom_right);
}

int fit_chars(const vond_glyph_font *font, const char *text, int width) {
    if (!text || !*text || !font) return 0;
    enum { most = 254 };
    // The width of the first i characters, summed a glyph at a time.
    int sum = 0;
    // With 8-pixel glyphs and width 30 the limit is 28: sums run 8, 16, 24, then 32 overflows at i
    // = 4, so the result is 3.
    for (int i = 1; i <= most; ++i) {
        int w = 0;
        // Each glyph is looked up by the character's low seven bits.
        font->get_glyph_size(text[i - 1] & 0x7F, &w, nullptr);
        sum += w;
        // At least 1 is returned even when the first glyph alone overflows.
        if (sum > width - 2) return i - 1 > 1 ? i - 1 : 1;
        if (!text[i]) return i;
    }
    // Text longer than 254 characters that still fits is cut at 254.
    return most;
}
