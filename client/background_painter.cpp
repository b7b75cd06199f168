/*
 * Paints the main window's background pattern into an off-screen bitmap, and on repaint copies
 * that bitmap and draws the logo and the web-site line over it. Every random value comes from one
 * file-level generator that start_row restores and stirs with a seed, so each row depends only on
 * its seed and is drawn the same way every time. rebuild_background picks the bitmap size with
 * background_dimension and repaints only when the size, style or theme calls for it.
 * paint_client_area also records the logo rectangle that mouse_handler tests for clicks.
 */
#include "client/background_painter.h"

#include <cstdint>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/font.h>

#include "client/game_settings.h"
#include "client/main_window.h"
#include "client/menu_items.h"
#include "client/rconfig.h"
#include "display/bitmap.h"
#include "display/colour_themes.h"
#include "display/embedded_images.h"
#include "display/main_display.h"
#include "display/screen_image.h"
#include "display/toolkit_text.h"
#include "runtime/debug_log.h"
#include "runtime/random.h"

namespace {

// Fills the empty background and also cuts the holes in the bubbles.
const vond_rgb black{0, 0, 0};
// The largest background kept: a bigger client area shows black beyond it.
const int most_pixels = 8192;

// The patterns' own generator, at its fixed start state from program start.
struct pattern_generator_t {
    // Reset once, at static construction; start_row's restore then brings the generator back for
    // each row.
    pattern_generator_t() { generator.reset(); }
    vond_random_generator generator;
} pattern;

// A row's values depend only on its seed, so the same y0 gives the same cells on every repaint. A
// wider bitmap only adds cells on the right of each row.
void start_row(uint32_t seed) {
    pattern.generator.restore();
    pattern.generator.mix(seed);
}

// Keeps the low 32 bits of the 64-bit value.
uint32_t next_value() {
    return uint32_t(pattern.generator.next_u64());
}

// One 5-pixel line per cell in direction r & 3 (right, down, left, up);
// Maze2 makes one in eight light.
void draw_maze(vond_bitmap &bitmap, int width, int height, const background_colours &c,
               int some_light) {
    bitmap.Clear(black);
    // Cells are 5 by 5 pixels, and each row is seeded with its own y0, so the row at y0 = 10
    // always uses seed 10.
    for (int y0 = 0; y0 < height; y0 += 5) {
        start_row(uint32_t(y0));
        for (int x0 = 0; x0 < width; x0 += 5) {
            const uint32_t r = next_value();
            // Requires bits 2 to 4 all to be zero, which happens for one value in eight. This is
            // independent of bits 0 and 1, which choose the direction.
            const vond_rgb &colour = some_light && (r & 0x1C) == 0 ? c.light : c.medium;
            switch (r & 3) {
            case 0:
                bitmap.DrawLine(x0, y0, x0 + 5, y0, colour);
                break;
            case 1:
                bitmap.DrawLine(x0, y0, x0, y0 + 5, colour);
                break;
            case 2:
                bitmap.DrawLine(x0, y0, x0 - 5, y0, colour);
                break;
            default:
                bitmap.DrawLine(x0, y0, x0, y0 - 5, colour);
                break;
            }
        }
    }
}

} // namespace

void draw_background_maze1(vond_bitmap &bitmap, int width, int height,
                           const background_colours &c) {
    draw_maze(bitmap, width, height, c, 0);
}

void draw_background_maze2(vond_bitmap &bitmap, int width, int height,
                           const background_colours &c) {
    draw_maze(bitmap, width, height, c, 1);
}

void draw_background_maze3(vond_bitmap &bitmap, int width, int height,
                           const background_colours &c) {
    bitmap.Clear(black);
    for (int y0 = 0; y0 < height; y0 += 5) {
        start_row(uint32_t(y0));
        for (int x0 = 0; x0 < width; x0 += 5) {
            const uint32_t r = next_value();
            // Bit 1 chooses the colour and bit 0 the diagonal: set draws from the top left to the
            // bottom right, clear from the top right to the bottom left.
            const vond_rgb &colour = (r & 2) == 0 ? c.light : c.medium;
            if (r & 1)
                bitmap.DrawLine(x0, y0, x0 + 5, y0 + 5, colour);
            else
                bitmap.DrawLine(x0 + 5, y0, x0, y0 + 5, colour);
        }
    }
}

void draw_background_bubbles(vond_bitmap &bitmap, int width, int height,
                             const background_colours &c) {
    bitmap.Clear(black);
    // The width is rounded up to a multiple of 16; a width of 100 gives 112.
    const int w16 = (width + 15) & ~15;
    // The four layers are drawn in order, so the medium and then the light rings paint over the
    // two dark layers.
    for (int i = 1; i <= 4; ++i) {
        const vond_rgb &colour = i <= 2 ? c.dark : i == 3 ? c.medium : c.light;
        // Each layer's seeds start 137 apart and advance by step for every 16-pixel row, so each
        // row of each layer gets its own seed.
        uint32_t seed = 0x0A14CE3Fu + 137u * uint32_t(i - 1);
        const uint32_t step = uint32_t(i + 1234566) * 16u;
        for (int y = 0; y < height; y += 16) {
            start_row(seed);
            seed += step;
            // For width 100, cells start at -16, 0, and so on up to 96. A circle whose cell starts
            // left of the edge can still reach into the bitmap.
            for (int x = -16; x <= w16 - 16; x += 16) {
                const uint32_t a = next_value();
                const uint32_t b = next_value();
                // Bits 2 and 3 of the value give a radius base from 0 to 3.
                const uint32_t r = (next_value() & 15) >> 2;
                const int cx = x + int(a & 15), cy = y + int(b & 15);
                // A filled circle of radius r + 2 followed by a black one of radius r + 1 leaves a
                // ring one pixel wide; with r = 0 that is radius 2 less radius 1.
                bitmap.DrawFilledCircle(cx, cy, int(r) + 2, colour);
                bitmap.DrawFilledCircle(cx, cy, int(r) + 1, black);
            }
        }
    }
}

void paint_background(vond_bitmap &bitmap, int style, const background_colours &c) {
    // The size is taken from the bitmap itself, so the pattern fills it even where it is larger
    // than the client area.
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    switch (style) {
    case 0:
        bitmap.Clear(black);
        break;
    case 1:
        bitmap.Clear(c.dark);
        break;
    case 2:
        draw_background_maze1(bitmap, w, h, c);
        break;
    case 4:
        draw_background_bubbles(bitmap, w, h, c);
        break;
    case 5:
        draw_background_maze3(bitmap, w, h, c);
        break;
    // Style 3 and every unknown value end up here.
    default:
        draw_background_maze2(bitmap, w, h, c);
        break;
    }
}

// The client size is clamped to 0 to 7936. The old size is kept when it covers the client size and
// is a multiple of 256 within range. Otherwise the result is the next multiple of 256 strictly
// above: 1000 gives 1024, 1024 gives 1280, 0 gives 256, and 7936 gives 8192.
int background_dimension(int client, int old_size) {
    if (client < 0) client = 0;
    if (client > most_pixels - 256) client = most_pixels - 256;
    if (old_size >= client && old_size >= 256 && old_size <= most_pixels && old_size % 256 == 0)
        return old_size;
    return (client >> 8) * 256 + 256;
}

const char *logo_link_text() {
    const char *url = web_site_url();
    if (const char *scheme = strstr(url, "://")) return scheme + 3;
    return url;
}

// ---- The main window's part ----

namespace {

// The style and theme last painted, -1 before the first painting; a change in either makes
// rebuild_background paint again.
int32_t last_style = -1;
int32_t last_theme = -1;
// Created on the first paint and kept from then on.
wxFont *logo_link_font = nullptr;

} // namespace

void vond_mw::rebuild_background(int force) {
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    // A zero or negative client size falls back to the last stored client size.
    if (w <= 0 || h <= 0) {
        w = last_client_width;
        h = last_client_height;
    }
    const int style = RConfig::GetThemeBgSetting();
    const int theme = RConfig::GetCurrentBackgroundTheme();
    // Skips the rebuild when a bitmap exists that covers the client area and the style and theme
    // are unchanged; force always rebuilds.
    if (!force && background_image && background_width >= w && background_height >= h &&
        style == last_style && theme == last_theme)
        return;
    // The old dimensions are passed in, so a smaller window keeps the larger bitmap.
    const int new_width = background_dimension(w, background_width);
    const int new_height = background_dimension(h, background_height);
    delete background_image;
    background_image = new vond_bitmap(new_width, new_height);
    background_width = new_width;
    background_height = new_height;
    const vond_background_theme &colours = current_background_theme();
    paint_background(*background_image, style,
                     background_colours{colours.light, colours.medium, colours.dark});
    last_style = style;
    last_theme = theme;
    // The screen image is made once and reused across rebuilds; only the bitmap is replaced.
    if (!background_screen) background_screen = new vond_screen_image();
}

void vond_mw::repaint_handler(wxPaintEvent &) {
    wxPaintDC dc(this);
    paint_client_area(dc);
}

void vond_mw::paint_client_area(wxDC &dc) {
    // Nothing can be drawn before the first rebuild_background.
    if (!background_image || !background_screen) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_mw::repaint_handler() - no background image?\n");
        return;
    }
    background_screen->paint(*background_image, dc);
    if (!logo_link_font)
        logo_link_font =
            new wxFont(9, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, true);
    // Converted once, on the first paint that finds a logo_image, and kept from then on.
    static wxBitmap *logo_screen = nullptr;
    if (!logo_screen && logo_image) logo_screen = new wxBitmap(logo_image->to_wx_bitmap());
    dc.SetTextForeground(*wxWHITE);
    dc.SetTextBackground(*wxBLACK);
    dc.SetFont(*logo_link_font);
    const wxString text = wx_string_from_8bit(logo_link_text());
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(text, &tw, &th);
    // An empty address still takes its line: the logo overlaps that line by
    // 10 pixels and would otherwise hang below the window's edge.
    if (th < dc.GetCharHeight()) th = dc.GetCharHeight();
    // Without a logo image, 172 by 43 is still used for the layout, though no logo is drawn.
    const int lw = logo_image ? logo_image->GetWidth() : 172;
    const int lh = logo_image ? logo_image->GetHeight() : 43;
    const int width = lw > tw ? lw : tw;
    // In layout 2 the logo spans 0 to lh and the text starts at lh - 5, so the block is lh + th -
    // 5 tall.
    const int height = lh + th - 5;
    const int half = width / 2;
    int cw = 0, ch = 0;
    GetClientSize(&cw, &ch);
    int logo_x, logo_y, text_x, text_y;
    // Layout 2 puts the block at the top left, layout 1 at the bottom left, and any other layout
    // at the bottom right. The logo and the text are centred on each other within the block's
    // width.
    switch (RConfig::GetCurrentLayout()) {
    case 2:
        logo_x = half - lw / 2;
        logo_y = 0;
        text_x = half - tw / 2;
        text_y = lh - 5;
        logo_rect[0] = 0;
        logo_rect[1] = 0;
        break;
    case 1:
        logo_x = half - lw / 2;
        logo_y = ch - lh - th + 10;
        text_x = half - tw / 2;
        text_y = ch - th;
        logo_rect[0] = 0;
        logo_rect[1] = ch - height;
        break;
    default:
        logo_x = cw - half - lw / 2;
        logo_y = ch - lh - th + 10;
        text_x = cw - half - tw / 2;
        text_y = ch - th;
        logo_rect[0] = cw - width;
        logo_rect[1] = ch - height;
        break;
    }
    // logo_rect holds x, y, width and height. mouse_handler tests it, so it describes the logo
    // only after a paint.
    logo_rect[2] = width;
    logo_rect[3] = height;
    if (logo_screen) dc.DrawBitmap(*logo_screen, logo_x, logo_y, false);
    dc.DrawText(text, text_x, text_y);
}

void vond_mw::mouse_handler(wxMouseEvent &event) {
    // Only a press (a quick second one arrives as a double click): motion
    // with the button held must not start more browsers.
    if (!event.LeftDown() && !event.LeftDClick()) return;
    const int x = event.GetX(), y = event.GetY();
    // The comparisons are strict, so a click on the rectangle's border pixels is ignored.
    if (!(logo_rect[0] < x && x < logo_rect[0] + logo_rect[2] && logo_rect[1] < y &&
          y < logo_rect[1] + logo_rect[3]))
        return;
    open_web_page(menu_id_main_web_page);
}
