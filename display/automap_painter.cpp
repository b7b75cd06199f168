/*
 * Paints an automap grid into a bitmap at cell_size pixels per grid step. paint_automap builds a
 * painter that draws in layers, each over the last. The layers are: room terrain with blended
 * edges and speckle, corner diagonals or wall joints, roads and trails, room markers, then
 * straight walls and marks. The shared automap_random is reseeded from room seeds before each
 * room's speckle and each road. terrain_colours turns a terrain number into main, dark and light
 * colours, deriving missing shades from the main one.
 */
#include "display/automap_painter.h"

#include <cmath>

#include "display/automap_grid.h"
#include "display/automap_random.h"
#include "display/bitmap.h"

namespace {

// Main, dark and light as 0xRRGGBB; 0 for dark or light means derived.
const uint32_t terrain_palette[34][3] = {
    {0x606060, 0, 0},
    {0x805a22, 0, 0},
    {0x00ff00, 0, 0},
    {0x00c000, 0, 0},
    {0x008000, 0, 0},
    {0x004000, 0, 0},
    {0x406080, 0, 0},
    {0x60a060, 0, 0},
    {0xf0f020, 0, 0},
    {0xc0c0c0, 0, 0},
    {0x808080, 0, 0},
    {0xf0f040, 0, 0},
    {0x805080, 0, 0},
    {0xf0f060, 0, 0},
    {0x409040, 0, 0},
    {0xf0f080, 0, 0},
    {0x20c040, 0, 0},
    {0x000080, 0, 0},
    {0x00f0f0, 0x00c0f0, 0x80ffff},
    {0x0020d0, 0, 0},
    {0x000060, 0, 0},
    {0x303030, 0, 0},
    {0x000000, 0, 0},
    {0xd8d8d8, 0xc0ffff, 0xd8ffff},
    {0xff2000, 0xe00000, 0xffa000},
    {0x806060, 0, 0},
    {0x404040, 0, 0},
    {0x907040, 0, 0},
    {0x20a060, 0, 0},
    {0xf0f0a0, 0, 0},
    {0xffffff, 0, 0},
    {0x0010a0, 0, 0},
    {0x808080, 0, 0},
    {0x006000, 0, 0},
};

// Roads draw a dark centre line between two light edges; trails use only the dark colour.
const vond_rgb road_dark = {92, 51, 23};
const vond_rgb road_light = {131, 90, 34};
const vond_rgb wall_colour = {255, 255, 255};
const vond_rgb black = {0, 0, 0};

vond_rgb from_hex(uint32_t v) {
    // Example: 0x805a22 gives (128, 90, 34).
    return vond_rgb{int32_t(v >> 16 & 255), int32_t(v >> 8 & 255), int32_t(v & 255)};
}

// Scales each channel by an integer percent and caps it at 255. With 85 and 120, a channel of 192
// becomes 163 and 230, and 255 at 120 caps at 255.
vond_rgb scaled(const vond_rgb &c, int percent) {
    auto channel = [&](int32_t v) {
        int32_t r = v * percent / 100;
        return r > 255 ? 255 : r;
    };
    return vond_rgb{channel(c.red), channel(c.green), channel(c.blue)};
}

// Any value other than the green mark comes out red, so callers test is_link_mark first.
vond_rgb link_mark_colour(int value) {
    return value == link_green_mark ? vond_rgb{0, 128, 0} : vond_rgb{192, 0, 0};
}

bool is_link_mark(int value) {
    return value == link_green_mark || value == link_red_mark;
}

// One paint pass: grid step s and half step h. Rooms sit at odd indices, and each fills a 2s
// square around centre(i). With s 10, room x 1 spans 6..25 and centres on 16.
class painter {
  public:
    painter(const automap_grid &grid, int s, vond_bitmap &bitmap, automap_random &random)
        : grid(grid), s(s), h(s / 2), bm(bitmap), rng(random) {}

    // Later layers overwrite earlier ones, so walls and marks end up on top of terrain and roads.
    void run() {
        draw_terrain();
        draw_corners();
        draw_roads();
        draw_room_markers();
        draw_walls_and_doors();
    }

  private:
    // No room gives black, so blends fade to black toward empty cells.
    vond_rgb main_of(int x, int y) const {
        return grid.room_present(x, y) ? terrain_colours(grid.at(x, y).f0).main : black;
    }
    int centre(int i) const { return i * s + h + 1; }
    // Keeps 15 bits, 0..32767, so r * side / 32768 stays below side.
    int rand15() { return rng.next() & 0x7fff; }

    void draw_terrain();
    void corner_blend(int x, int y);
    void draw_corners();
    void wall_joints(int x, int y, int cx, int cy);
    void draw_roads();
    int road_kind(int value, int ax, int ay, int bx, int by) const;
    void straight_road(bool horizontal, bool road, int from, int to, int across);
    void diagonal_road(bool rising, bool road, int x1, int y1);
    void draw_room_markers();
    void draw_walls_and_doors();

    const automap_grid &grid;
    const int s, h;
    vond_bitmap &bm;
    automap_random &rng;
};

void painter::draw_terrain() {
    for (int x = 1; x <= 21; x += 2)
        for (int y = 1; y <= 21; y += 2)
            if (grid.room_present(x, y)) {
                // Room squares meet at each shared edge. The gradient strips below then repaint a
                // 3-pixel band across that edge.
                int x0 = x * s - h + 1, y0 = y * s - h + 1;
                bm.DrawFilledRectangle(x0, y0, x0 + 2 * s - 1, y0 + 2 * s - 1, main_of(x, y));
            }
    // Blends across the shared edges soften the step between two terrains.
    for (int x = 1; x <= 21; x += 2)
        for (int y = 2; y <= 20; y += 2)
            if (grid.room_present(x, y - 1) || grid.room_present(x, y + 1))
                bm.DrawYGradientRectangle(x * s - h + 2, y * s + h, x * s - h + 2 * s - 2,
                                          y * s + h + 2, main_of(x, y - 1), main_of(x, y + 1));
    for (int x = 2; x <= 20; x += 2)
        for (int y = 1; y <= 21; y += 2)
            if (grid.room_present(x - 1, y) || grid.room_present(x + 1, y))
                bm.DrawXGradientRectangle(x * s + h, y * s - h + 2, x * s + h + 2,
                                          y * s - h + 2 * s - 2, main_of(x - 1, y),
                                          main_of(x + 1, y));
    for (int x = 2; x <= 20; x += 2)
        for (int y = 0; y <= 20; y += 2)
            corner_blend(x, y);

    // Speckle: side² / 32 dots per pass, a light pass then a dark one. With s 10, side is 17 and
    // 289 >> 5 gives 9 dots each.
    const int side = 2 * s - 3;
    const int count = (side * side) >> 5;
    for (int x = 1; x <= 21; x += 2)
        for (int y = 1; y <= 21; y += 2) {
            if (!grid.room_present(x, y) || count == 0) continue;
            const automap_cell &room = grid.at(x, y);
            automap_terrain t = terrain_colours(room.f0);
            int x0 = x * s - h + 2, y0 = y * s - h + 2;
            // Reseeding from f2 ties each room's speckle to its seed.
            rng.seed(static_cast<uint32_t>(room.f2));
            for (int pass = 0; pass < 2; pass++)
                for (int i = 0; i < count; i++) {
                    int r1 = rand15();
                    int r2 = rand15();
                    bm.SetPixel(x0 + r1 * side / 32768, y0 + r2 * side / 32768,
                                pass == 0 ? t.light : t.dark);
                }
        }
}

// Paints a 3 by 3 patch at the corner's centre, blending the four diagonal rooms' colours at
// quarter steps; missing rooms count as black. Each step is divided before it is multiplied, so
// 255 to 0 steps by -63 each time.
void painter::corner_blend(int x, int y) {
    if (!grid.room_present(x - 1, y - 1) && !grid.room_present(x + 1, y - 1) &&
        !grid.room_present(x - 1, y + 1) && !grid.room_present(x + 1, y + 1))
        return;
    vond_rgb tl = main_of(x - 1, y - 1), tr = main_of(x + 1, y - 1);
    vond_rgb bl = main_of(x - 1, y + 1), br = main_of(x + 1, y + 1);
    int32_t tlc[3] = {tl.red, tl.green, tl.blue}, trc[3] = {tr.red, tr.green, tr.blue};
    int32_t blc[3] = {bl.red, bl.green, bl.blue}, brc[3] = {br.red, br.green, br.blue};
    for (int j = 1; j <= 3; j++)
        for (int i = 1; i <= 3; i++) {
            int32_t out[3];
            for (int c = 0; c < 3; c++) {
                int32_t left = tlc[c] + j * ((blc[c] - tlc[c]) / 4);
                int32_t right = trc[c] + j * ((brc[c] - trc[c]) / 4);
                out[c] = (left + i * ((right - left) / 4)) & 255;
            }
            bm.SetPixel(x * s + h + i - 1, y * s + h + j - 1, out[0], out[1], out[2]);
        }
}

// Draws three-pixel-wide stubs from the corner centre toward each neighbouring link that is
// non-zero, whatever its value.
void painter::wall_joints(int x, int y, int cx, int cy) {
    const int cx0 = cx - 1, cy0 = cy - 1;
    const int ys = y * s;
    if (y != 0 && grid.link(x, y - 1)) {
        bm.DrawLine(cx0, ys + 1, cx0, cy, wall_colour);
        bm.DrawLine(cx, ys, cx, cy + 1, wall_colour);
        bm.DrawLine(cx + 1, ys + 1, cx + 1, cy, wall_colour);
    }
    if (y != 22 && grid.link(x, y + 1)) {
        bm.DrawLine(cx0, cy, cx0, cy + h, wall_colour);
        bm.DrawLine(cx, cy0, cx, cy + h + 1, wall_colour);
        bm.DrawLine(cx + 1, cy, cx + 1, cy + h, wall_colour);
    }
    if (x != 0 && grid.link(x - 1, y)) {
        bm.DrawLine(cx - h, cy0, cx, cy0, wall_colour);
        bm.DrawLine(cx - h - 1, cy, cx + 1, cy, wall_colour);
        bm.DrawLine(cx - h, cy + 1, cx, cy + 1, wall_colour);
    }
    if (x != 22 && grid.link(x + 1, y)) {
        bm.DrawLine(cx, cy0, cx + h, cy0, wall_colour);
        bm.DrawLine(cx0, cy, cx + h + 1, cy, wall_colour);
        bm.DrawLine(cx, cy + 1, cx + h, cy + 1, wall_colour);
    }
}

void painter::draw_corners() {
    // q is a quarter step, the half-length of the mark drawn across a diagonal opening.
    const int q = s / 4;
    for (int x = 0; x <= 22; x += 2)
        for (int y = 0; y <= 22; y += 2) {
            const int32_t f4 = grid.at(x, y).f4;
            const int lo = f4 & 63, hi = (f4 >> 16) & 63;
            const bool tl = grid.room_present(x - 1, y - 1), tr = grid.room_present(x + 1, y - 1);
            const bool bl = grid.room_present(x - 1, y + 1), br = grid.room_present(x + 1, y + 1);
            const bool up = grid.link(x, y - 1) != 0, down = grid.link(x, y + 1) != 0;
            const bool left = grid.link(x - 1, y) != 0, right = grid.link(x + 1, y) != 0;
            const int cx = x * s + h + 1, cy = y * s + h + 1, cx0 = cx - 1, cy0 = cy - 1;

            // Low bits pair the top-left and bottom-right rooms; high bits pair the top-right and
            // bottom-left ones. A diagonal opens only if it is not a wall and a room exists at one
            // of its ends.
            const bool first = lo != link_wall && (tl || br);
            const bool second = hi != link_wall && (tr || bl);
            // Both diagonals walled, or neither open: the corner gets straight wall stubs instead.
            if ((lo == link_wall && hi == link_wall) || (!first && !second)) {
                wall_joints(x, y, cx, cy);
                continue;
            }
            if (first) {
                vond_rgb a = main_of(x - 1, y - 1), b = main_of(x + 1, y + 1);
                // Each side of the opening is walled, and its triangle filled with the a-to-b
                // gradient, when the room on that side is absent or both links beside it are set.
                bool upper = !tr || (up && right);
                bool lower = !bl || (down && left);
                if (upper) {
                    bm.DrawLine(cx, cy - h, cx + h, cy, wall_colour);
                    bm.DrawLine(cx + 1, cy - h, cx + h, cy0, wall_colour);
                    bm.DrawLine(cx + 2, cy - h, cx + h, cy - 2, wall_colour);
                    bm.DrawLine(cx + 2, cy - h - 1, cx + h + 1, cy - 2, wall_colour);
                    for (int i = cy - h; i <= cy - 1; i++)
                        bm.DrawGradientLine(cx0, i, cx + h - (i - cy + h), cy + 1, a, b);
                }
                if (lower) {
                    bm.DrawLine(cx - h, cy, cx, cy + h, wall_colour);
                    bm.DrawLine(cx - h, cy + 1, cx0, cy + h, wall_colour);
                    bm.DrawLine(cx - h, cy + 2, cx - 2, cy + h, wall_colour);
                    bm.DrawLine(cx - h - 1, cy + 2, cx - 2, cy + h + 1, wall_colour);
                    for (int i = cx - h; i <= cx - 1; i++)
                        bm.DrawGradientLine(i, cy0, cx + 1, cy + h - (i - cx + h), a, b);
                }
                // The mark crosses the opening only when both sides are walled.
                if (upper && lower && is_link_mark(lo)) {
                    vond_rgb mark = link_mark_colour(lo);
                    bm.DrawLine(cx + q - 1, cy - q + 1, cx - q + 1, cy + q - 1, mark);
                    bm.DrawLine(cx + q, cy - q + 1, cx - q + 1, cy + q, mark);
                }
                // When both diagonals are open, the second is drawn over the first.
                if (!second) continue;
            }
            vond_rgb c = main_of(x + 1, y - 1), d = main_of(x - 1, y + 1);
            bool upper = !tl || (up && left);
            bool lower = !br || (down && right);
            if (upper) {
                bm.DrawLine(cx - h, cy, cx, cy - h, wall_colour);
                bm.DrawLine(cx - h, cy0, cx0, cy - h, wall_colour);
                bm.DrawLine(cx - h, cy - 2, cx - 2, cy - h, wall_colour);
                bm.DrawLine(cx - h - 1, cy - 2, cx - 2, cy - h - 1, wall_colour);
                for (int i = cx - h; i <= cx - 1; i++)
                    bm.DrawGradientLine(i, cy + 1, cx + 1, i + cy - cx, d, c);
            }
            if (lower) {
                bm.DrawLine(cx, cy + h, cx + h, cy, wall_colour);
                bm.DrawLine(cx + 1, cy + h, cx + h, cy + 1, wall_colour);
                bm.DrawLine(cx + 2, cy + h, cx + h, cy + 2, wall_colour);
                bm.DrawLine(cx + 2, cy + h + 1, cx + h + 1, cy + 2, wall_colour);
                for (int i = cx + h; i >= cx + 1; i--)
                    bm.DrawGradientLine(cx0, cy + i - cx, i, cy0, d, c);
            }
            if (upper && lower && is_link_mark(hi)) {
                vond_rgb mark = link_mark_colour(hi);
                bm.DrawLine(cx - q + 1, cy - q + 1, cx + q - 1, cy + q - 1, mark);
                bm.DrawLine(cx - q + 1, cy - q, cx + q, cy + q - 1, mark);
            }
        }
}

// 0 nothing, 1 trail, 2 road.
int painter::road_kind(int value, int ax, int ay, int bx, int by) const {
    // Both rooms must exist and carry a road or trail flag, and the link must not be a wall. A
    // road next to a trail gives 1.
    if (value == link_wall || !grid.room_present(ax, ay) || !grid.room_present(bx, by)) return 0;
    int fa = grid.at(ax, ay).f1, fb = grid.at(bx, by).f1;
    const int paved = room_road | room_trail;
    if (!(fa & paved) || !(fb & paved)) return 0;
    return (fa & room_road) && (fb & room_road) ? 2 : 1;
}

int road_wander_step(int w, automap_random &rng) {
    // A random walk over 0..6: a 4-in-16 value steps down, a 4-in-16 value steps up, and anything
    // else stays. Stepping down from 5 or up from 1 lands on 3, so the path is pulled back toward
    // the centre.
    int k = rng.next() & 15;
    if (k <= 3 && w > 0) {
        w = w == 5 ? 3 : w - 1;
        if (w == 1) w = 0;
    } else if (k > 11 && w <= 5) {
        w = w == 1 ? 3 : w + 1;
        if (w == 5) w = 6;
    }
    return w;
}

int wander_offset(int w) {
    // 0..1 maps to 0, 2..4 to 1 and 5..6 to 2. straight_road draws at across + 1 - offset, so the
    // starting w of 3 sits on the centre line.
    return w <= 1 ? 0 : (w <= 4 ? 1 : 2);
}

// from and to: the two centres along the road; across: the centre on the
// other axis.
void painter::straight_road(bool horizontal, bool road, int from, int to, int across) {
    // Swaps the axes for vertical roads so one loop serves both directions.
    auto put = [&](int along, int side, const vond_rgb &colour) {
        if (horizontal)
            bm.SetPixel(along, side, colour);
        else
            bm.SetPixel(side, along, colour);
    };
    int w = 3;
    const int steps = to - from;
    // A road reaches one pixel beyond each centre; it starts before from and ends after to.
    if (road) put(from - 1, across, road_dark);
    for (int i = 0; i < steps; i++) {
        int along = from + i;
        int side = across + 1 - wander_offset(w);
        if (road) {
            put(along, side - 1, road_light);
            put(along, side + 1, road_light);
            put(along, side, road_dark);
        } else {
            // Trails keep to the centre line for two pixels at each end. A trail pixel is skipped
            // whenever bits 4-7 of the random value are all zero.
            if (i < 2 || i >= steps - 2) side = across;
            if (rng.next() & 0xF0) put(along, side, road_dark);
        }
        // The wander also advances on roads, so a road drifts by at most one pixel either side of
        // centre.
        w = road_wander_step(w, rng);
    }
    if (road) {
        put(to, across - 1, road_light);
        put(to, across + 1, road_light);
        put(to, across, road_dark);
        put(to + 1, across, road_dark);
    }
}

// (x1, y1): the centre of the lower room; a rising link goes up and right
// from it, a falling one up and left.
void painter::diagonal_road(bool rising, bool road, int x1, int y1) {
    // n = 2s covers one room step on both axes. A road adds two light lines alongside the path.
    // Road or trail, each dark path pixel gets a random neighbour above it or beside it.
    const int n = 2 * s;
    const int dir = rising ? 1 : -1;
    if (road) {
        if (rising) {
            bm.DrawLine(x1 - 1, y1, x1 + n, y1 - n - 1, road_light);
            bm.DrawLine(x1, y1 + 1, x1 + n + 1, y1 - n, road_light);
        } else {
            bm.DrawLine(x1 + 1, y1, x1 - n, y1 - n - 1, road_light);
            bm.DrawLine(x1, y1 + 1, x1 - n - 1, y1 - n, road_light);
        }
    }
    for (int k = 0; k < n; k++) {
        int x = x1 + dir * k, y = y1 - k;
        bm.SetPixel(x, y, road_dark);
        if (rng.next() & 1)
            bm.SetPixel(x, y - 1, road_dark);
        else
            bm.SetPixel(x + dir, y, road_dark);
    }
    bm.SetPixel(x1 + dir * n, y1 - n, road_dark);
}

void painter::draw_roads() {
    auto seed_of = [&](int x, int y) { return grid.at(x, y).f2; };
    for (int x = 2; x <= 20; x += 2)
        for (int y = 1; y <= 21; y += 2) {
            int kind = road_kind(grid.at(x, y).f4, x - 1, y, x + 1, y);
            if (!kind) continue;
            // Horizontal links seed from the XOR of both rooms' seeds; vertical ones double the
            // upper room's seed first.
            rng.seed(static_cast<uint32_t>(seed_of(x - 1, y) ^ seed_of(x + 1, y)));
            straight_road(true, kind == 2, centre(x - 1), centre(x + 1), centre(y));
        }
    for (int x = 1; x <= 21; x += 2)
        for (int y = 2; y <= 20; y += 2) {
            int kind = road_kind(grid.at(x, y).f4, x, y - 1, x, y + 1);
            if (!kind) continue;
            rng.seed(static_cast<uint32_t>(seed_of(x, y + 1) ^ (seed_of(x, y - 1) * 2)));
            straight_road(false, kind == 2, centre(y - 1), centre(y + 1), centre(x));
        }
    // The rising diagonal takes the low corner bits here, the falling one the
    // high bits; both are seeded from the rising diagonal's two rooms.
    for (int pass = 0; pass < 2; pass++)
        for (int x = 2; x <= 20; x += 2)
            for (int y = 2; y <= 20; y += 2) {
                const int32_t f4 = grid.at(x, y).f4;
                const bool rising = pass == 0;
                int value = rising ? f4 & 63 : (f4 >> 16) & 63;
                int kind = rising ? road_kind(value, x + 1, y - 1, x - 1, y + 1)
                                  : road_kind(value, x - 1, y - 1, x + 1, y + 1);
                if (!kind) continue;
                rng.seed(
                    static_cast<uint32_t>(seed_of(x - 1, y + 1) ^ (seed_of(x + 1, y - 1) * 2)));
                if (rising)
                    diagonal_road(true, kind == 2, centre(x - 1), centre(y + 1));
                else
                    diagonal_road(false, kind == 2, centre(x + 1), centre(y + 1));
            }
}

void painter::draw_room_markers() {
    // r reaches nearly to the room edge and t sizes the arrow heads; s 10 gives r 8 and t 3.
    const int r = s - 2, t = s / 3;
    for (int x = 1; x <= 21; x += 2)
        for (int y = 1; y <= 21; y += 2) {
            if (!grid.room_present(x, y)) continue;
            const int flags = grid.at(x, y).f1;
            const int cx = centre(x), cy = centre(y);
            // Eight chords, each turning 135 degrees from the top point, close after three full
            // turns into an eight-pointed star. A star room skips the arrows.
            if (flags & room_star) {
                double angle = 0.0;
                auto point = [&](double degrees, int *px, int *py) {
                    double radians = degrees * M_PI / 180.0;
                    *px = cx - static_cast<int>(r * std::sin(radians));
                    *py = cy - static_cast<int>(r * std::cos(radians));
                };
                int x0, y0;
                point(angle, &x0, &y0);
                for (int k = 0; k < 8; k++) {
                    angle += 135.0;
                    int x1, y1;
                    point(angle, &x1, &y1);
                    bm.DrawLine(x0, y0, x1, y1, black);
                    x0 = x1;
                    y0 = y1;
                }
                continue;
            }
            // Up and down arrows are two-pixel-thick chevrons at the top and bottom of the room; a
            // room can show both.
            if (flags & room_up)
                for (int d = 0; d <= 1; d++) {
                    bm.DrawLine(cx, cy - r + d, cx - t, cy - r + t + d, black);
                    bm.DrawLine(cx, cy - r + d, cx + t, cy - r + t + d, black);
                }
            if (flags & room_down)
                for (int d = 0; d <= 1; d++) {
                    bm.DrawLine(cx, cy + r - d, cx - t, cy + r - t - d, black);
                    bm.DrawLine(cx, cy + r - d, cx + t, cy + r - t - d, black);
                }
        }
}

void painter::draw_walls_and_doors() {
    // Links at odd x and even y lie between vertically adjacent rooms and draw across the link
    // cell's middle row. A mark is one line; a wall is three, its middle line one pixel longer at
    // each end.
    for (int x = 1; x <= 21; x += 2)
        for (int y = 0; y <= 22; y += 2) {
            const int value = grid.at(x, y).f4;
            const int xs = x * s, ym = y * s + h + 1;
            if (is_link_mark(value)) {
                bm.DrawLine(xs + 1, ym, xs + s, ym, link_mark_colour(value));
            } else if (value == link_wall) {
                bm.DrawLine(xs + 1, ym - 1, xs + s, ym - 1, wall_colour);
                bm.DrawLine(xs, ym, xs + s + 1, ym, wall_colour);
                bm.DrawLine(xs + 1, ym + 1, xs + s, ym + 1, wall_colour);
            }
        }
    // The same for links at even x and odd y, drawn as vertical lines.
    for (int x = 0; x <= 22; x += 2)
        for (int y = 1; y <= 21; y += 2) {
            const int value = grid.at(x, y).f4;
            const int ys = y * s, xm = x * s + h + 1;
            if (is_link_mark(value)) {
                bm.DrawLine(xm, ys + 1, xm, ys + s, link_mark_colour(value));
            } else if (value == link_wall) {
                bm.DrawLine(xm - 1, ys + 1, xm - 1, ys + s, wall_colour);
                bm.DrawLine(xm, ys, xm, ys + s + 1, wall_colour);
                bm.DrawLine(xm + 1, ys + 1, xm + 1, ys + s, wall_colour);
            }
        }
}

} // namespace

automap_terrain terrain_colours(int terrain) {
    // Terrains outside 1..34 get fixed greys. Terrain 2 (0x805a22) derives dark (108, 76, 28) and
    // light (153, 108, 40).
    if (terrain < 1 || terrain > 34) return {{54, 54, 54}, {64, 64, 64}, {76, 76, 76}};
    const uint32_t *entry = terrain_palette[terrain - 1];
    automap_terrain t;
    t.main = from_hex(entry[0]);
    t.dark = entry[1] ? from_hex(entry[1]) : scaled(t.main, 85);
    t.light = entry[2] ? from_hex(entry[2]) : scaled(t.main, 120);
    return t;
}

void paint_automap(const automap_grid &grid, int cell_size, vond_bitmap &bitmap,
                   automap_random &random) {
    // Nothing is drawn into a bitmap that is not OK.
    if (!bitmap.IsOk()) return;
    painter(grid, cell_size, bitmap, random).run();
}
