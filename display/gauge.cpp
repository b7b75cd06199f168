/*
 * Keeps a percent value and paints it as a filled share of the client area, clipped to the target
 * bitmap. render records the value it drew, so set_value and refresh_if_changed repaint only on a
 * change.
 */
#include "display/gauge.h"

#include <cmath>

vond_gauge::vond_gauge(wxWindow *parent, wxWindowID id, const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE) {}

void vond_gauge::update(bool) {
    redraw();
}

void vond_gauge::set_value(double percent) {
    value = percent;
    refresh_if_changed();
}

void vond_gauge::refresh_if_changed() {
    // NaN never equals anything, so a NaN value repaints on every call.
    if (value != drawn_value) redraw();
}

void vond_gauge::render(vond_bitmap &target) {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    if (width > target.GetWidth()) width = target.GetWidth();
    if (height > target.GetHeight()) height = target.GetHeight();
    // Clamped as a double first: a huge or NaN value cannot overflow the int.
    double share = std::isnan(value) ? 0.0 : width * value / 100.0;
    if (share < 0) share = 0;
    if (share > width) share = width;
    // A width of 200 and a value of 37.5 give 75 filled columns, 0 to 74, and empty columns 75 to
    // 199.
    const int filled = int(share);
    if (filled > 0) target.DrawFilledRectangle(0, 0, filled - 1, height - 1, fill_colour);
    if (filled < width) target.DrawFilledRectangle(filled, 0, width - 1, height - 1, empty_colour);
    drawn_value = value;
}
