// Paints the automap grid into the map bitmap, (23s + 1) pixels square for
// the odd cell size s: terrain tiles with blends and speckles, diagonal links
// and wall joints at the corners, roads and trails, room markers, then walls
// and link marks. Speckles and road wander come from automap_random seeded
// with the rooms' seeds, so a map paints the same pixels every time.
#pragma once

#include "runtime/named_colours.h"

class vond_bitmap;
class automap_random;
struct automap_grid;

struct automap_terrain {
    vond_rgb dark;
    vond_rgb main;
    vond_rgb light;
};

// Terrain types 1 to 34 from the palette; any other type is grey.
automap_terrain terrain_colours(int terrain);

// Paints every pass over what the bitmap holds (the caller clears it).
void paint_automap(const automap_grid &grid, int cell_size, vond_bitmap &bitmap,
                   automap_random &random);
