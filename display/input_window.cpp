/*
 * Fits the line edit inside the frame and paints the frame behind it. update leaves two pixels
 * left and right and one pixel above and below, render clears to black and draws all four border
 * edges (in the flash colour while a flash runs), and focus given to the frame goes straight to
 * the line edit.
 */
#include "display/input_window.h"

#include "display/accessible_panel.h"

namespace {

const int all_edges = vond_bitmap::edge_left | vond_bitmap::edge_right | vond_bitmap::edge_top |
                      vond_bitmap::edge_bottom;

int at_least_one(int value) {
    return value < 1 ? 1 : value;
}

} // namespace

vond_input_window::vond_input_window(wxWindow *parent, wxWindowID id, const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      line_edit(this, GetId(), name + " input window") {
    update(true);
    vond_accessible_attach(this, [](vond_accessible_state &state) { state.name = "Command line"; });
}

void vond_input_window::update(bool) {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    // Example: a 300 by 24 client places the line edit at (2, 1), 296 by 22; a 3 by 2 client still
    // gives it 1 by 1.
    line_edit.SetSize(2, 1, at_least_one(width - 4), at_least_one(height - 2));
}

void vond_input_window::render(vond_bitmap &target) {
    const int width = target.GetWidth();
    const int height = target.GetHeight();
    target.Clear(vond_rgb{0, 0, 0});
    if (is_flashing()) {
        const vond_rgb colour = flash_frame_colour();
        target.DrawBorderEdges(width, height, all_edges, &colour);
    } else {
        target.DrawBorderEdges(width, height, all_edges, nullptr);
    }
}

bool vond_input_window::animation_callback(int elapsed_ms) {
    return flash_tick(elapsed_ms);
}

void vond_input_window::SetFocus() {
    line_edit.SetFocus();
}
