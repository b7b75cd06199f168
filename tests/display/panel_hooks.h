// Display hooks for the panel tests: the UI font, the main output's scroll
// lock and the group settings, all set by the test; the built-in answers come
// back when the object goes.
#pragma once

#include "display/display_hooks.h"
#include "display/glyph_font.h"

#include <memory>
#include <ostream>

struct panel_hooks {
    panel_hooks() {
        if (!font)
            font.reset(new vond_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                           wxFONTWEIGHT_NORMAL, false, "DejaVu Sans Mono"));
        following = 1;
        unlocks = 0;
        group_setting = 1;
        inverted = 0;
        layout = 2;
        vond_display_hooks hooks = {};
        hooks.ui_font = [] { return font.get(); };
        hooks.main_output_following = [] { return following; };
        hooks.unlock_main_output = [] {
            ++unlocks;
            following = 1;
        };
        hooks.group_status_display = [] { return group_setting; };
        hooks.group_status_inverted_bars = [] { return inverted; };
        hooks.current_layout = [] { return layout; };
        vond_display_set_hooks(&hooks);
    }
    ~panel_hooks() { vond_display_set_hooks(nullptr); }
    panel_hooks(const panel_hooks &) = delete;
    panel_hooks &operator=(const panel_hooks &) = delete;

    static inline std::unique_ptr<vond_glyph_font> font;
    static inline int following = 1;
    static inline int unlocks = 0;
    static inline int group_setting = 1;
    static inline int inverted = 0;
    static inline int layout = 2;
};

// The colour at (x, y); (-1, -1, -1) outside the bitmap.
inline vond_rgb pixel(const vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    return p ? vond_rgb{p[0], p[1], p[2]} : vond_rgb{-1, -1, -1};
}
inline void PrintTo(const vond_rgb &c, std::ostream *os) {
    *os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}
