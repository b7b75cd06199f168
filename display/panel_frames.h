// Frames of the group display and the bars: the outline colour of the
// current button theme and the two border drawings of the widget kit. The
// drawings live here only until the bitmap carries its own border calls.
#pragma once

#include "display/bitmap.h"

// Slot 1 of the current button theme (blue for a new character).
vond_rgb panel_outline_colour();

// A one-pixel frame of width by height, its four corners black.
void draw_panel_outline(vond_bitmap &target, const vond_rgb &colour, int width, int height);

// The edges of mask (1 top, 2 right, 4 bottom, 8 left): with a NULL colour
// white outer lines and a grey second column on the left, else all in colour.
void draw_panel_border_edges(vond_bitmap &target, int width, int height, int mask,
                             const vond_rgb *colour);
