/*
 * Pins single pixels of paint_automap on small grids that the fixture builds room by room and
 * paints onto a black bitmap of 23 cells plus one pixel. Terrain colours are checked from a table,
 * the speckles of a tile are recomputed with srand and rand from the room's seed, and links, room
 * marks and corner diagonals are checked at the pixels where they show. Cell positions come from
 * centre(), which uses the size of the last paint().
 */
#include "display/automap_painter.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "display/automap_grid.h"
#include "display/automap_random.h"
#include "display/bitmap.h"

namespace {

vond_rgb pixel(const vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    // An out-of-range pixel gives {-1, -1, -1}, which compares unequal to every real colour.
    return p ? vond_rgb{p[0], p[1], p[2]} : vond_rgb{-1, -1, -1};
}

const vond_rgb white = {255, 255, 255}, black = {0, 0, 0};
// The road's dark colour; counting it between two rooms tells whether a road was painted.
const vond_rgb road_dark = {92, 51, 23};

class automap_painting : public ::testing::Test {
  protected:
    void SetUp() override { grid.clear(); }
    void room(int x, int y, int terrain, int flags, int seed) {
        automap_cell &c = grid.at(x, y);
        c.f0 = terrain;
        c.f1 = flags;
        c.f2 = seed;
    }
    // Stores s and h for centre() and the tests' own arithmetic; at size 9 the bitmap is 208
    // pixels square and h is 4.
    const vond_bitmap &paint(int size) {
        s = size;
        h = s / 2;
        bitmap = std::make_unique<vond_bitmap>(23 * s + 1, 23 * s + 1);
        bitmap->Clear(black);
        paint_automap(grid, s, *bitmap, random);
        return *bitmap;
    }
    // The middle pixel of cell i: at size 9, cell 11 has its middle at 99 + 4 + 1 = 104.
    int centre(int i) const { return i * s + h + 1; }

    automap_grid grid;
    automap_random random;
    std::unique_ptr<vond_bitmap> bitmap;
    int s = 9, h = 4;
};

TEST(AutomapTerrain, ColoursFromThePaletteOrDerived) {
    struct {
        int terrain;
        vond_rgb dark, main, light;
    } table[] = {
        {0, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
        {35, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
        {2, {108, 76, 28}, {128, 90, 34}, {153, 108, 40}},
        {25, {224, 0, 0}, {255, 32, 0}, {255, 160, 0}},
        {19, {0, 192, 240}, {0, 240, 240}, {128, 255, 255}},
        {31, {216, 216, 216}, {255, 255, 255}, {255, 255, 255}}, // light capped
        {34, {0, 81, 0}, {0, 96, 0}, {0, 115, 0}},
    };
    for (const auto &row : table) {
        automap_terrain t = terrain_colours(row.terrain);
        EXPECT_EQ(t.dark, row.dark) << row.terrain;
        EXPECT_EQ(t.main, row.main) << row.terrain;
        EXPECT_EQ(t.light, row.light) << row.terrain;
    }
}

// The speckles land where srand(seed) and rand() put them, however many
// other rooms or callers use random numbers.
TEST_F(automap_painting, TileIsFilledAndSpeckledWhereTheCLibraryRandPutsThem) {
    // The grid is cleared at the end of each pass, so the second size paints the same two rooms
    // afresh.
    for (int size : {5, 9}) {
        room(11, 11, 2, 0, 17);
        room(5, 5, 35, 0, -40); // grey terrain, negative seed
        const vond_bitmap &b = paint(size);
        struct spot {
            int x, y;
            vond_rgb colour;
        };
        for (auto r : {std::make_pair(11, 17), std::make_pair(5, -40)}) {
            const int rx = r.first, seed = r.second;
            // Both rooms sit on the diagonal, (11, 11) and (5, 5), so one index serves for x and
            // y.
            automap_terrain t = terrain_colours(grid.at(rx, rx).f0);
            // The speckled square is 2s - 3 pixels on a side, with one speckle pair per 32 pixels:
            // size 5 gives side 7 and 49 >> 5 = 1, size 9 gives side 15 and 225 >> 5 = 7.
            const int side = 2 * s - 3, n = (side * side) >> 5;
            EXPECT_EQ(n, s == 5 ? 1 : 7);
            // At size 9, room 11 starts its square at 99 - 4 + 2 = 97.
            const int x0 = rx * s - h + 2, y0 = rx * s - h + 2;
            std::vector<spot> spots;
            srand(static_cast<unsigned>(seed));
            for (int i = 0; i < 2 * n; i++) {
                // rand is masked to 15 bits, so r * side / 32768 always falls from 0 to side - 1;
                // the first n pairs are light speckles, the next n dark.
                int r1 = rand() & 0x7fff, r2 = rand() & 0x7fff;
                spots.push_back(
                    {x0 + r1 * side / 32768, y0 + r2 * side / 32768, i < n ? t.light : t.dark});
            }
            int unspeckled = 0;
            for (int y = y0; y < y0 + side; y++)
                for (int x = x0; x < x0 + side; x++) {
                    vond_rgb expected = t.main;
                    for (const spot &sp : spots)
                        if (sp.x == x && sp.y == y) expected = sp.colour;
                    ASSERT_EQ(pixel(b, x, y), expected) << "s " << s << " at " << x << "," << y;
                    if (expected == t.main) unspeckled++;
                }
            // Spots can coincide, so at most 2n pixels differ from the main colour.
            EXPECT_GE(unspeckled, side * side - 2 * n);
        }
        grid.clear();
    }
}

TEST_F(automap_painting, BlendsRunBetweenNeighbouringTerrains) {
    room(9, 11, 23, 0, 1);  // black terrain
    room(11, 11, 31, 0, 2); // white terrain
    const vond_bitmap &b = paint(9);
    // Three columns across the shared edge: a quarter, half and three quarters.
    const int x = 10 * s + h, y = centre(11) + 1;
    EXPECT_EQ(pixel(b, x, y), (vond_rgb{63, 63, 63}));
    EXPECT_EQ(pixel(b, x + 1, y), (vond_rgb{127, 127, 127}));
    EXPECT_EQ(pixel(b, x + 2, y), (vond_rgb{191, 191, 191}));
}

TEST_F(automap_painting, WallStopsTheRoadAndAMarkKeepsIt) {
    struct {
        int link;
        vond_rgb at_link;
        bool road;
    } table[] = {{link_wall, white, false},
                 {link_green_mark, {0, 128, 0}, true},
                 {link_red_mark, {192, 0, 0}, true},
                 {0, {-2, -2, -2}, true}};
    for (const auto &row : table) {
        grid.clear();
        room(9, 11, 1, room_road, 3);
        room(11, 11, 1, room_road, 4);
        grid.at(10, 11).f4 = row.link;
        const vond_bitmap &b = paint(9);
        const int xm = 10 * s + h + 1;
        if (row.at_link.red >= 0) {
            EXPECT_EQ(pixel(b, xm, 11 * s + 1), row.at_link) << row.link;
        }
        int road_pixels = 0;
        // Counts road pixels in a band five rows high between the two room centres.
        for (int x = centre(9); x < centre(11); x++)
            for (int y = centre(11) - 2; y <= centre(11) + 2; y++)
                if (pixel(b, x, y) == road_dark) road_pixels++;
        EXPECT_EQ(road_pixels > 0, row.road) << row.link;
    }
}

TEST_F(automap_painting, StarOrChevronsMarkARoom) {
    // At cell size 9 (r = 7) the star's points (but the top and bottom ones,
    // which the chevrons share), then one pixel of each chevron.
    const int star[6][2] = {{-4, 4}, {7, 0}, {-4, -4}, {4, -4}, {-7, 0}, {4, 4}};
    struct {
        int flags;
        bool star, up, down;
    } table[] = {{room_star | room_up | room_down, true, false, false},
                 {room_up | room_down, false, true, true},
                 {room_up, false, true, false},
                 {room_down, false, false, true}};
    for (const auto &row : table) {
        grid.clear();
        room(11, 11, 10, row.flags, 5);
        const vond_bitmap &b = paint(9);
        const int cx = centre(11), cy = centre(11);
        for (const auto &p : star)
            EXPECT_EQ(pixel(b, cx + p[0], cy + p[1]) == black, row.star) << row.flags;
        // Chevron pixels lie 5 rows above and below the middle, 2 columns to the right.
        EXPECT_EQ(pixel(b, cx + 2, cy - 5) == black, row.up) << row.flags;
        EXPECT_EQ(pixel(b, cx + 2, cy + 5) == black, row.down) << row.flags;
    }
}

TEST_F(automap_painting, CornerWithBothDiagonalsWalledDrawsOnlyWallJoints) {
    struct {
        int f4;
        bool diagonal;
    } table[] = {{4 | 4 << 16, false}, {0 | 4 << 16, true}};
    for (const auto &row : table) {
        grid.clear();
        room(9, 9, 1, 0, 1);   // top left
        room(11, 11, 1, 0, 2); // bottom right
        room(9, 11, 1, 0, 3);  // bottom left; top right absent
        grid.at(10, 9).f4 = 1; // the links above and left of the corner
        grid.at(9, 10).f4 = 1;
        grid.at(10, 10).f4 = row.f4;
        const vond_bitmap &b = paint(9);
        // The middle of corner cell (10, 10); the pixel checked for the joint is one column left
        // of it, near the top of the cell row.
        const int cx = 10 * s + h + 1, cy = 10 * s + h + 1;
        EXPECT_EQ(pixel(b, cx - 1, 10 * s + 2) == white, !row.diagonal) << "joint above";
        EXPECT_EQ(pixel(b, cx + h, cy - 1) == white, row.diagonal) << "diagonal edge";
    }
}

} // namespace
