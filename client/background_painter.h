// The main window's background: one of six patterns (None, Solid, Maze1,
// Maze2, Bubbles, Maze3) in the background theme's colours, painted once into
// an off-screen bitmap that is only copied on repaint. The patterns are
// repeatable: every row restarts a private generator from its fixed state,
// stirred with the row's own seed. GUI thread only.
#pragma once

#include "runtime/named_colours.h"

class vond_bitmap;

struct background_colours {
    vond_rgb light, medium, dark;
};

// Each paints the whole bitmap at width by height.
void draw_background_maze1(vond_bitmap &bitmap, int width, int height, const background_colours &c);
void draw_background_maze2(vond_bitmap &bitmap, int width, int height, const background_colours &c);
void draw_background_maze3(vond_bitmap &bitmap, int width, int height, const background_colours &c);
void draw_background_bubbles(vond_bitmap &bitmap, int width, int height,
                             const background_colours &c);
// Paints by style (theme_bg_setting): 0 black, 1 dark, 2 Maze1, 3 Maze2,
// 4 Bubbles, 5 Maze3, any other value Maze2.
void paint_background(vond_bitmap &bitmap, int style, const background_colours &c);

// The size of one dimension for a rebuild: a client size beyond the old one
// gives the multiple of 256 strictly above it; otherwise the old size stays,
// so repeated rebuilds never grow the bitmap. Always within 256 to 8192.
int background_dimension(int client, int old_size);

// The text under the logo: the web site's address without its scheme.
const char *logo_link_text();
