// The panel tests' stand-in for the main window: a recording display host
// (the main output's scroll lock set by the test) and the UI font the panels
// are given.
#pragma once

#include "display/glyph_font.h"
#include "tests/support/test_display_host.h"

#include <memory>
#include <ostream>

struct panel_host : test_display_host {
    panel_host() {
        if (!font)
            font.reset(new vond_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                           wxFONTWEIGHT_NORMAL, false, "DejaVu Sans Mono"));
    }
    static inline std::unique_ptr<vond_glyph_font> font;
};

// The colour at (x, y); (-1, -1, -1) outside the bitmap.
inline vond_rgb pixel(const vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    return p ? vond_rgb{p[0], p[1], p[2]} : vond_rgb{-1, -1, -1};
}
inline void PrintTo(const vond_rgb &c, std::ostream *os) {
    *os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}
