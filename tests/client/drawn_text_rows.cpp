#include "tests/client/drawn_text_rows.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/fontutil.h>

#include "display/ansi_display.h"
#include "display/text_control.h"
#include "runtime/time_util.h"

bool paint_on_screen(vond_textctrl *ctrl) {
    const int before = ctrl->screen_image().paints();
    ctrl->Refresh(false);
    const int64_t end = vond_gettimeofday_useconds() + int64_t(30) * 1000 * 1000;
    while (ctrl->screen_image().paints() == before || !ctrl->screen_image().data()) {
        if (vond_gettimeofday_useconds() > end) return false;
        ctrl->Update();
        wxTheApp->Yield(true);
        usleep(2000);
    }
    return true;
}

std::vector<drawn_band> drawn_bands(const vond_textctrl &ctrl,
                                    const std::function<bool(uint32_t)> &ink) {
    std::vector<drawn_band> bands;
    const unsigned char *pixels = ctrl.screen_image().data();
    if (!pixels) return bands;
    const int stride = ctrl.screen_image().stride();
    int width = 0, height = 0;
    ctrl.GetClientSize(&width, &height);
    bool in_band = false;
    for (int y = 0; y < height; y++) {
        int right = 0;
        for (int x = 0; x < width; x++) {
            uint32_t word = 0;
            memcpy(&word, pixels + size_t(y) * stride + size_t(x) * 4, 4);
            if (ink(word & 0xFFFFFF)) right = x + 1;
        }
        if (!right) {
            in_band = false;
            continue;
        }
        if (!in_band) {
            bands.push_back(drawn_band{y, y, right});
            in_band = true;
        }
        bands.back().bottom = y;
        if (right > bands.back().right) bands.back().right = right;
    }
    return bands;
}

bool green_ink(uint32_t pixel) {
    return (pixel & 0xFF00FF) == 0 && (pixel & 0x00FF00) != 0;
}

wxSize toolkit_text_extent(const wxString &description, const wxString &text) {
    wxNativeFontInfo info;
    if (!info.FromString(description)) return wxSize(0, 0);
    wxBitmap bitmap(16, 16);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(info));
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(text, &w, &h);
    return wxSize(w, h);
}

testing::AssertionResult output_drawn_in(vond_ansi_display *display, const wxString &description,
                                         int pitch) {
    vond_textctrl *ctrl = display->textctrl;
    const int glyph = toolkit_text_extent(description, "H").x;
    int width = 0, height = 0;
    ctrl->GetClientSize(&width, &height);
    if (glyph < 1 || width <= glyph)
        return testing::AssertionFailure()
               << "glyph width " << glyph << ", control width " << width;
    // Text from x = 1; a row breaks before the glyph that reaches the width.
    const int per_row = (width - 1) / glyph;
    const int count = 2 * per_row + per_row / 2;
    display->clear();
    display->display_socket_data("\x1b[32m", 5);
    const std::string line = std::string(size_t(count), 'H') + "\n";
    display->display_socket_data(line.data(), int(line.size()));
    display->drain_backlog();
    display->refresh_display();
    if (!paint_on_screen(ctrl)) return testing::AssertionFailure() << "no paint";
    const std::vector<drawn_band> bands = drawn_bands(*ctrl, green_ink);
    std::string seen;
    for (const drawn_band &b : bands)
        seen += " [" + std::to_string(b.top) + "-" + std::to_string(b.bottom) + " to x " +
                std::to_string(b.right) + "]";
    const int cells[] = {per_row, per_row, count - 2 * per_row};
    if (bands.size() != 3)
        return testing::AssertionFailure() << "3 rows of " << per_row << " glyphs " << glyph
                                           << " wide expected, drawn:" << seen;
    for (int i = 0; i < 3; i++) {
        if (i && bands[i].top - bands[i - 1].top != pitch)
            return testing::AssertionFailure() << "rows " << pitch << " apart expected:" << seen;
        if (bands[i].right <= 1 + (cells[i] - 1) * glyph || bands[i].right > 1 + cells[i] * glyph)
            return testing::AssertionFailure() << "row " << i << " of " << cells[i] << " glyphs "
                                               << glyph << " wide expected:" << seen;
    }
    return testing::AssertionSuccess();
}
