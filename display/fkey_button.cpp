/*
 * Turns a server label into a function-key button's two text lines and the bitmaps for each of its
 * states. Word wrapping goes by pixel width through fit_chars. setup, set_ui_fonts and update each
 * re-wrap the label before rebuilding the images, because compose draws line1 and line2 as they
 * stand. set_active rebuilds only the images. A click sends the key word only while the host is
 * playing, but it always hands the focus back and unlocks the main output.
 */
#include "display/fkey_button.h"

#include "display/accessible_panel.h"
#include "display/colour_themes.h"
#include "display/command_origin.h"
#include "display/display_host.h"
#include "display/glyph_font.h"

#include <cstdio>
#include <cstring>
#include <wx/event.h>

namespace {

// Space, TAB and newline all count as word breaks.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Appends count characters of text, TAB and newline as spaces.
void append_spaced(vond_fixed_string &line, const char *text, int count) {
    for (int i = 0; i < count && text[i]; ++i)
        line.append_char(is_blank(text[i]) ? ' ' : text[i]);
}

} // namespace

void wrap_fkey_label(const vond_glyph_font *font, const char *label, int width,
                     vond_fixed_string &line1, vond_fixed_string &line2) {
    line1.clear();
    line2.clear();
    if (!label || !*label) return;
    const int length = int(strlen(label));
    const int n = fit_chars(font, label, width); // 0 to min(length, 254)
    int first_word = 0;
    while (first_word < length && !is_blank(label[first_word]))
        ++first_word;

    const char *rest = nullptr; // where line 2's text starts
    // A first word wider than the button is cut at n characters, and the rest of that word is
    // lost.
    if (first_word > n) {
        // The first word alone is too wide: cut it; line 2 takes the next word.
        append_spaced(line1, label, n);
        int p = first_word;
        while (p < length && is_blank(label[p]))
            ++p;
        if (p < length) rest = label + p;
    } else if (n >= length) {
        append_spaced(line1, label, length);
    } else {
        // Back from the first character that does not fit to the end of the
        // last word that fits completely.
        int i = n;
        // first_word is at most n here, so a blank is reached before index 0 unless the label
        // begins with one.
        while (i > 0 && !is_blank(label[i]))
            --i;
        while (i > 0 && is_blank(label[i]))
            --i;
        const int cut = i + 1;
        append_spaced(line1, label, cut);
        rest = label + cut;
    }
    if (!rest) return;
    while (is_blank(*rest))
        ++rest;
    const int m = fit_chars(font, rest, width);
    int kept = m < vond_fkey_button::line_two_most ? m : int(vond_fkey_button::line_two_most);
    // A space among the last three places ends the line there (a fragment of
    // one or two letters is dropped). Places beyond what was kept do not count.
    if (m != 1) {
        // Example: m is 10 and rest[8] is a space, so kept becomes 8 and the single letter at
        // position 9 is left off.
        for (int pos = m - 1; pos >= m - 3 && pos >= 1; --pos)
            if (pos < kept && rest[pos] == ' ') kept = pos;
    }
    append_spaced(line2, rest, kept);
}

// clang-format off
wxBEGIN_EVENT_TABLE(vond_fkey_button, vond_image_button)
    EVT_BUTTON(wxID_ANY, vond_fkey_button::click_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_fkey_button::vond_fkey_button(wxWindow *parent, vond_display_host &host, int button_number)
    : vond_image_button(parent, button_number), host(host), number(button_number) {
    // Gives an empty label, the key word and the "F<n>" caption before any images are built.
    setup(nullptr, 0);
    vond_accessible_attach(this, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::push_button;
        state.name = "F" + std::to_string(number);
        if (label[0]) state.name += std::string(" ") + label;
        // Screen readers hear the label as the value while active, otherwise "unavailable".
        state.value = active ? label : "unavailable";
    });
}

void vond_fkey_button::update(bool) {
    wrap_label();
    build_images();
}

void vond_fkey_button::wrap_label() {
    int width = 0, height = 0;
    window_size(&width, &height);
    if (*label)
        wrap_fkey_label(ui_font, label, width, line1, line2);
    else {
        line1.clear();
        line2.clear();
    }
}

void vond_fkey_button::setup(const char *label_text, int active_flag) {
    if (!label_text) label_text = "";
    // Longer labels are cut to max_label; label has one extra byte for the terminator.
    size_t n = strnlen(label_text, max_label);
    memcpy(label, label_text, n);
    label[n] = 0;
    // key_word uses two digits, so button 1 sends "f01".
    snprintf(key_word, sizeof key_word, "f%02d", number);
    char text[16];
    snprintf(text, sizeof text, "F%d", number);
    caption.assign(text);
    active = active_flag;
    wrap_label();
    build_images();
}

void vond_fkey_button::set_ui_fonts(const vond_glyph_font *font,
                                    const vond_glyph_font *small_font) {
    ui_font = font;
    ui_font_small = small_font;
    wrap_label();
    build_images();
}

void vond_fkey_button::set_active(int active_flag) {
    active = active_flag;
    build_images();
}

void vond_fkey_button::compose(vond_bitmap &image, int face_slot, int bevel, int outline_slot,
                               int line_slot) {
    // Every call first refills the face, so one bitmap can be reused for each state in turn.
    fill_face(image, theme_color(face_slot), bevel);
    if (outline_slot >= 0)
        image.DrawOutline(theme_color(outline_slot), image.GetWidth(), image.GetHeight());
    const vond_glyph_font *small = ui_font_small;
    int caption_height = 0;
    if (small) {
        small->measure_text(caption.text(), nullptr, &caption_height);
        image.DrawTextTransparent(*small, caption.text(), 2, 2, vond_rgb{255, 255, 255});
    }
    const vond_glyph_font *font = ui_font;
    // An inactive button, or one without a label font, shows only its caption.
    if (!active || !font) return;
    const int c = caption_height + 1;
    int h1 = 0;
    font->measure_text(line1.text(), nullptr, &h1);
    const vond_rgb &colour = theme_color(line_slot);
    image.DrawTextTransparent(*font, line1.text(), 2, c, colour);
    image.DrawTextTransparent(*font, line2.text(), 2, c + h1 - 1, colour);
}

void vond_fkey_button::build_images() {
    int width = 0, height = 0;
    window_size(&width, &height);
    vond_bitmap image(width, height);
    // With an unusable bitmap the images already set remain.
    if (!image.IsOk()) return;
    compose(image, slot_pressed_face, bevel_sunken, slot_pressed_hover_outline, slot_pressed_label);
    set_pressed_image(image);
    set_pressed_hover_image(image);
    compose(image, active ? slot_lit_face : slot_disabled_face, bevel_raised, -1, slot_lit_label);
    set_normal_image(image);
    // The hover image differs by activity: a lit hover face while active, an unlit face with its
    // own outline otherwise.
    if (active)
        compose(image, slot_lit_hover_face, bevel_raised, slot_lit_hover_outline,
                slot_lit_hover_label);
    else
        compose(image, slot_unlit_face, bevel_raised, slot_unlit_hover_outline,
                slot_lit_hover_label);
    set_hover_image(image);
    compose(image, slot_disabled_face, bevel_raised, -1, slot_disabled_label);
    set_disabled_image(image);
}

void vond_fkey_button::click_handler(wxCommandEvent &) {
    // Focus transfer and output unlock happen even when nothing is sent.
    if (host.is_playing()) host.process_command_line(key_word, 0, command_from_client);
    host.transfer_focus_main(this);
    host.unlock_main_output();
}
