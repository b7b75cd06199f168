/*
 * Paints an image button's faces itself from theme colour slots, with a centred label.
 * build_images composes the pressed, pressed-hover, normal, hover and disabled images in turn on
 * one bitmap. It takes the toggled or pressed slots by toggle_mode and the lit or unlit slots by
 * lit, and each setter rebuilds the images at once. The accessible name is the label.
 */
#include "display/label_button.h"

#include "display/accessible_panel.h"
#include "display/colour_themes.h"
#include "display/glyph_font.h"

#include <cstring>

vond_label_button::vond_label_button(wxWindow *parent, wxWindowID id)
    : vond_image_button(parent, id) {
    vond_accessible_attach(this, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::push_button;
        // An empty button (a hint the server has not set) is still one to
        // pass by.
        state.name = label[0] ? label : "Unused button";
        // Only a disabled button reports a value.
        if (!is_enabled()) state.value = "unavailable";
    });
}

void vond_label_button::update(bool size_changed) {
    if (size_changed) build_images();
}

void vond_label_button::set_label(const char *text) {
    if (!text) text = "";
    // At most max_label bytes are copied, and the array has one more byte for the terminator, so a
    // 500-character text keeps its first 400.
    size_t n = strnlen(text, max_label);
    memcpy(label, text, n);
    label[n] = 0;
    build_images();
}

void vond_label_button::set_lit(int on) {
    lit = on;
    build_images();
}

void vond_label_button::set_ui_font(const vond_glyph_font *font) {
    ui_font = font;
    build_images();
}

void vond_label_button::draw_label(vond_bitmap &image, const char *text, const vond_rgb &colour) {
    const vond_glyph_font *font = ui_font;
    if (!font) return;
    int width = 0, height = 0;
    window_size(&width, &height);
    const int n = fit_chars(font, text, width);
    if (n <= 0) return;
    char shown[255];
    memcpy(shown, text, size_t(n));
    shown[n] = 0;
    int w = 0, h = 0;
    font->measure_text(shown, &w, &h);
    // Centring: a 60-pixel label in a 100-pixel button starts at x 20, while a label wider than
    // the button starts at 0 instead of a negative x. The same holds for y.
    const int x = w / 2 > width / 2 ? 0 : width / 2 - w / 2;
    const int y = h / 2 > height / 2 ? 0 : height / 2 - h / 2;
    image.DrawTextTransparent(*font, shown, x, y, colour);
}

void vond_label_button::compose(vond_bitmap &image, int face_slot, int bevel, int outline_slot,
                                int label_slot) {
    fill_face(image, theme_color(face_slot), bevel);
    if (outline_slot >= 0)
        image.DrawOutline(theme_color(outline_slot), image.GetWidth(), image.GetHeight());
    draw_label(image, label, theme_color(label_slot));
}

void vond_label_button::build_images() {
    int width = 0, height = 0;
    window_size(&width, &height);
    vond_bitmap image(width, height);
    // When the bitmap cannot be made, no image is replaced.
    if (!image.IsOk()) return;
    if (toggle_mode) {
        compose(image, slot_toggled_face, bevel_sunken, -1, slot_toggled_label);
        set_pressed_image(image);
        compose(image, slot_toggled_hover_face, bevel_sunken, slot_toggled_hover_outline,
                slot_toggled_hover_label);
        set_pressed_hover_image(image);
    } else {
        compose(image, slot_pressed_face, bevel_sunken, -1, slot_pressed_label);
        set_pressed_image(image);
        // Outside toggle mode, the pressed hover image differs from the pressed image only by its
        // outline.
        compose(image, slot_pressed_face, bevel_sunken, slot_pressed_hover_outline,
                slot_pressed_label);
        set_pressed_hover_image(image);
    }
    if (lit) {
        compose(image, slot_lit_face, bevel_raised, -1, slot_lit_label);
        set_normal_image(image);
        compose(image, slot_lit_hover_face, bevel_raised, slot_lit_hover_outline,
                slot_lit_hover_label);
        set_hover_image(image);
    } else {
        compose(image, slot_unlit_face, bevel_raised, -1, slot_unlit_label);
        set_normal_image(image);
        compose(image, slot_unlit_hover_face, bevel_raised, slot_unlit_hover_outline,
                slot_unlit_hover_label);
        set_hover_image(image);
    }
    // The disabled image is the same whatever lit and toggle_mode are.
    compose(image, slot_disabled_face, bevel_raised, -1, slot_disabled_label);
    set_disabled_image(image);
}
