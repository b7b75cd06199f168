/*
 * Draws panel frames: an outline in a theme colour with black corners, and per-edge borders chosen
 * by a bit mask.
 */
#include "display/panel_frames.h"

#include "display/colour_themes.h"

vond_rgb panel_outline_colour() {
    return theme_color(slot_panel_outline);
}

void draw_panel_outline(vond_bitmap &target, const vond_rgb &colour, int width, int height) {
    target.DrawLine(0, 1, 0, height - 1, colour);
    target.DrawLine(1, 0, width - 1, 0, colour);
    target.DrawLine(width - 1, 1, width - 1, height - 1, colour);
    target.DrawLine(1, height - 1, width - 1, height - 1, colour);
    // The four lines leave out the corner pixels, which are set black here, so the corners differ
    // from the edges.
    const vond_rgb black{0, 0, 0};
    target.SetPixel(0, 0, black);
    target.SetPixel(width - 1, 0, black);
    target.SetPixel(0, height - 1, black);
    target.SetPixel(width - 1, height - 1, black);
}

void draw_panel_border_edges(vond_bitmap &target, int width, int height, int mask,
                             const vond_rgb *colour) {
    // A null colour selects the white-and-grey default; a given colour is used for every line.
    const vond_rgb outer = colour ? *colour : vond_rgb{255, 255, 255};
    const vond_rgb inner = colour ? *colour : vond_rgb{128, 128, 128};
    if (mask & 8) {
        target.DrawLine(0, 0, 0, height, outer);
        target.DrawLine(1, 0, 1, height, inner);
    }
    if (mask & 2) {
        // The right edge takes two columns, both in the outer colour, as wide as the left edge.
        target.DrawLine(width - 1, 0, width - 1, height, outer);
        target.DrawLine(width - 2, 0, width - 2, height, outer);
    }
    if (mask & 1) target.DrawLine(0, 0, width, 0, outer);
    if (mask & 4) target.DrawLine(0, height - 1, width, height - 1, outer);
}
