#include "display/input_window.h"

namespace {

// The left, top, right and bottom edges as in the widget kit's border
// drawing: white outer lines with a grey inner column on the left, or both in
// one colour. Drawn here until the bitmap carries the shared border call.
void draw_border_edges(vond_bitmap &target, int width, int height, const vond_rgb *colour) {
    const vond_rgb outer = colour ? *colour : vond_rgb{255, 255, 255};
    const vond_rgb inner = colour ? *colour : vond_rgb{128, 128, 128};
    target.DrawLine(0, 0, 0, height, outer);
    target.DrawLine(1, 0, 1, height, inner);
    target.DrawLine(width - 1, 0, width - 1, height, outer);
    target.DrawLine(width - 2, 0, width - 2, height, outer);
    target.DrawLine(0, 0, width, 0, outer);
    target.DrawLine(0, height - 1, width, height - 1, outer);
}

int at_least_one(int value) {
    return value < 1 ? 1 : value;
}

} // namespace

vond_input_window::vond_input_window(wxWindow *parent, wxWindowID id, const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      line_edit(this, GetId(), name + " input window") {
    update(true);
}

void vond_input_window::update(bool) {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    line_edit.SetSize(2, 1, at_least_one(width - 4), at_least_one(height - 2));
}

void vond_input_window::render(vond_bitmap &target) {
    const int width = target.GetWidth();
    const int height = target.GetHeight();
    target.Clear(vond_rgb{0, 0, 0});
    if (is_flashing()) {
        const vond_rgb colour = flash_frame_colour();
        draw_border_edges(target, width, height, &colour);
    } else {
        draw_border_edges(target, width, height, nullptr);
    }
}

bool vond_input_window::animation_callback(int elapsed_ms) {
    return flash_tick(elapsed_ms);
}

void vond_input_window::SetFocus() {
    line_edit.SetFocus();
}
