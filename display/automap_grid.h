// The automap's 23 by 23 cell grid and the map message that fills it. Cells
// with odd X and Y are rooms (f0 terrain, f1 flags, f2 texture seed with 0 for
// no room, f3 kept); odd X and even Y vertical links, even X and odd Y
// horizontal links (f4 the link value); even X and Y corners (f4 bits 0-5 the
// first diagonal, bits 16-21 the second). The player stands in (11, 11).
#pragma once

#include <cstdint>

constexpr int automap_grid_size = 23;
constexpr int automap_centre = 11;
// The longest map message kept; longer ones are cut (the queue's node size).
constexpr int automap_message_limit = 4079;

// Room flags (f1).
enum automap_room_flag {
    room_star = 1,
    room_road = 2,
    room_trail = 4,
    room_up = 8,
    room_down = 16,
};

// Link values that draw something.
enum automap_link_value { link_green_mark = 2, link_red_mark = 3, link_wall = 4 };

struct automap_cell {
    int32_t f0 = 0, f1 = 0, f2 = 0, f3 = 0, f4 = 0;
};

struct automap_grid {
    automap_cell cells[automap_grid_size][automap_grid_size]; // [x][y]

    void clear();
    automap_cell &at(int x, int y) { return cells[x][y]; }
    const automap_cell &at(int x, int y) const { return cells[x][y]; }
    static bool inside(int x, int y) {
        return x >= 0 && y >= 0 && x < automap_grid_size && y < automap_grid_size;
    }
    // A room exists when its seed is non-zero; outside the grid it does not.
    bool room_present(int x, int y) const { return inside(x, y) && cells[x][y].f2 != 0; }
    // The f4 of a cell, 0 outside the grid.
    int32_t link(int x, int y) const { return inside(x, y) ? cells[x][y].f4 : 0; }
};

// What a parsed message asks of the animation.
struct automap_message_effects {
    // In grid pixels of one room (2s): the map starts this far from its place
    // and slides back; -1, 0 or 1 per axis.
    int scroll_dx = 0;
    int scroll_dy = 0;
    // 0 none, 1 growing from radius 1, 2 shrinking from radius 9.
    int pulse_mode = 0;
};

// Clears the grid and fills it from one map message (NUL-terminated; the
// first byte names the move, then five sections of rows and a trailer).
// Over-long rows and early ends are logged at level 2 and skipped; nothing
// is rejected as a whole.
automap_message_effects parse_automap_message(const char *text, automap_grid &grid);
