// vond_textctrl: painting. Only the rows in view are drawn, and a paint
// erases only what the previous paint drew (the row extents); the whole back
// buffer is cleared only after a size, colour or background change.
#include "display/text_control.h"

#include "display/glyph_font.h"
#include "runtime/debug_log.h"

namespace {

// Splits 0xRRGGBB into channels, e.g. 0x3080FF gives {48, 128, 255}.
vond_rgb unpack(uint32_t rgb) {
    return vond_rgb{static_cast<int32_t>(rgb >> 16 & 255), static_cast<int32_t>(rgb >> 8 & 255),
                    static_cast<int32_t>(rgb & 255)};
}

} // namespace

// Draws one line from x = 1 to the right edge. *extent receives the x reached, which is how far
// the next paint of render erases this row.
void vond_textctrl::draw_line(vond_bitmap &target, int index, int y, int *extent) {
    const vond_textctrl_line_ref ln = store.line(index);
    if (!ln) {
        *extent = 0;
        return;
    }
    // The selected characters of this line, both ends inclusive.
    int64_t sel_lo = 1, sel_hi = 0;
    if (selection_shown && index >= sel_start_line && index <= sel_end_line) {
        sel_lo = index == sel_start_line ? sel_start_offset : 0;
        sel_hi = index == sel_end_line ? sel_end_offset : INT64_MAX;
        if (sel_start_line == sel_end_line && sel_start_offset > static_cast<int64_t>(ln->length) &&
            debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_textctrl::render_partially_selected_nsn_line(), "
                "offset < start offset?\n");
    }
    const unsigned char *text = reinterpret_cast<const unsigned char *>(store.text_at(ln->start));
    const int right = target.GetWidth();
    int64_t x = 1;
    // The line's runs are walked in order: one search per line.
    const size_t runs = store.run_count();
    // The run is found once per line and then advanced whenever a character passes run_end. With
    // no runs the colour stays black and run_end stays at UINT64_MAX.
    size_t run = runs ? store.run_index_at(ln->start) : 0;
    uint64_t run_end = run + 1 < runs ? store.run_start(run + 1) : UINT64_MAX;
    vond_rgb colour = unpack(runs ? store.run_rgb(run) : 0);
    for (uint32_t k = 0; k < ln->length && x < right; ++k) {
        const uint64_t at = ln->start + k;
        while (at >= run_end) {
            ++run;
            colour = unpack(store.run_rgb(run));
            run_end = run + 1 < runs ? store.run_start(run + 1) : UINT64_MAX;
        }
        const unsigned char c = text[k];
        const int w = glyph_width[c];
        // Only printable ASCII gets a glyph; other bytes still advance x by their width.
        const vond_bitmap *glyph = (c >= 32 && c <= 126 && font) ? font->get_glyph(c) : nullptr;
        if (glyph && x + w > 0) {
            // Selected characters are drawn over the selection colour; the others are drawn over
            // whatever is already there.
            if (static_cast<int64_t>(k) >= sel_lo && static_cast<int64_t>(k) <= sel_hi)
                target.DrawTextGlyph(*glyph, static_cast<int>(x), y, colour,
                                     vond_textctrl_selection_colour);
            else
                target.DrawTextGlyphTransparent(*glyph, static_cast<int>(x), y, colour);
        }
        x += w;
    }
    *extent = static_cast<int>(x);
}

// Holds line_mutex for the whole paint. It first erases the previous paint, either all of it or
// each row up to its recorded extent, then draws the rows in view.
void vond_textctrl::render(vond_bitmap &target) {
    const int h = line_height;
    if (h < 1) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_textctrl::repaint_internal(), font height %d.\n", h);
        return;
    }
    vond_mutex_lock hold(line_mutex);
    int width = 0, H = 0;
    GetClientSize(&width, &H);
    if (static_cast<int>(row_extent.size()) < row_count) row_extent.resize(row_count, 0);

    if (repaint_all) {
        repaint_all = 0;
        target.Clear(background);
    } else if (!top_anchored) {
        for (int i = 0; i < row_count; ++i) {
            // Bottom-anchored rows count upward from the bottom: with H 100 and h 16, rows 0, 1, 2
            // sit at y 83, 67, 51, and the loop stops once a row lies wholly above the top.
            int y = H - h - 1 - i * h;
            if (y <= -h) break;
            if (row_extent[i] > 0)
                target.DrawFilledRectangle(0, y, row_extent[i], y + h, background);
            row_extent[i] = 0;
        }
    } else if (H >= 1) {
        for (int i = 0; i < row_count; ++i) {
            int y = i * h;
            if (row_extent[i] > 0)
                target.DrawFilledRectangle(0, y, row_extent[i], y + h, background);
            row_extent[i] = 0;
            if (y + h >= H) break;
        }
    }

    const int last = store.last_line();
    if (!top_anchored) {
        int line = view_line;
        for (int i = 0; i < row_count && line >= 0; ++i, --line) {
            int y = H - h - 1 - i * h;
            if (y <= -h) break;
            draw_line(target, line, y, &row_extent[i]);
        }
    } else {
        int line = view_line > 0 ? view_line : 0;
        for (int i = 0; i < row_count && line <= last; ++i, ++line) {
            int y = i * h;
            if (y >= H) break;
            draw_line(target, line, y, &row_extent[i]);
        }
    }
}

// Draws the newest lines bottom-up down to row top, without regard to view_line; the extents are
// thrown away, so this never feeds the erase step of render.
void vond_textctrl::render_newest(vond_bitmap &target, int top) {
    const int h = line_height;
    if (h < 1) return;
    vond_mutex_lock hold(line_mutex);
    int extent = 0;
    int line = store.last_line();
    for (int y = target.GetHeight() - h - 1; y >= top && line >= 0; y -= h, --line)
        draw_line(target, line, y, &extent);
}
