/*
 * Base behaviour shared by the bars. Animation ticks go to the flash, and border drawing switches
 * between the normal edge colours and one flash colour. Theme and font changes lead to a redraw,
 * and font changes also force a new layout first. Focus that reaches the bar is offered to the
 * host before default handling.
 */
#include "display/bar_base.h"

#include "display/display_host.h"

#include <wx/event.h>

// clang-format off
wxBEGIN_EVENT_TABLE(vond_bar_base, vond_embedded_window)
    EVT_SET_FOCUS(vond_bar_base::focus_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_bar_base::vond_bar_base(wxWindow *parent, vond_display_host &host, wxWindowID id,
                                 const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      host(host) {}

bool vond_bar_base::animation_callback(int elapsed_ms) {
    return flash_tick(elapsed_ms);
}

void vond_bar_base::draw_border(vond_bitmap &target, int width, int height) {
    if (is_flashing()) {
        const vond_rgb colour = flash_frame_colour();
        // While flashing, bit 1 adds the top edge to the mask, and the non-null colour paints
        // every edge in that one colour.
        target.DrawBorderEdges(width, height, border_mask | 1, &colour);
    } else {
        target.DrawBorderEdges(width, height, border_mask, nullptr);
    }
}

void vond_bar_base::theme_changed() {
    redraw();
}

void vond_bar_base::ui_font_changed() {
    force_update();
    redraw();
}

void vond_bar_base::set_ui_font(const vond_glyph_font *font) {
    ui_font = font;
    ui_font_changed();
}

void vond_bar_base::focus_handler(wxFocusEvent &event) {
    // Skip lets wx go on with default focus handling when the host does not take the focus.
    if (!host.transfer_focus_main(this)) event.Skip();
}
