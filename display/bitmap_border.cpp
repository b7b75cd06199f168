// Frame drawing of vond_bitmap: outlines and border edges.
#include "display/bitmap.h"

// The four lines start one pixel in from each corner; the corners are then set to black on their
// own.
void vond_bitmap::DrawOutline(const vond_rgb &colour, int width, int height) {
    DrawLine(0, 1, 0, height - 1, colour);
    DrawLine(1, 0, width - 1, 0, colour);
    DrawLine(width - 1, 1, width - 1, height - 1, colour);
    DrawLine(1, height - 1, width - 1, height - 1, colour);
    const vond_rgb black{0, 0, 0};
    SetPixel(0, 0, black);
    SetPixel(width - 1, 0, black);
    SetPixel(0, height - 1, black);
    SetPixel(width - 1, height - 1, black);
}

// With NULL the defaults are white and grey. Lines run to height or width, one past the last
// pixel, and clipping drops that extra pixel.
void vond_bitmap::DrawBorderEdges(int width, int height, int edge_mask, const vond_rgb *colour) {
    const vond_rgb outer = colour ? *colour : vond_rgb{255, 255, 255};
    const vond_rgb inner = colour ? *colour : vond_rgb{128, 128, 128};
    if (edge_mask & edge_left) {
        DrawLine(0, 0, 0, height, outer);
        DrawLine(1, 0, 1, height, inner);
    }
    if (edge_mask & edge_right) {
        DrawLine(width - 1, 0, width - 1, height, outer);
        // Both right columns use outer, so with NULL they are both white and only the left inner
        // column is grey.
        DrawLine(width - 2, 0, width - 2, height, outer);
    }
    if (edge_mask & edge_top) DrawLine(0, 0, width, 0, outer);
    if (edge_mask & edge_bottom) DrawLine(0, height - 1, width, height - 1, outer);
}
