// The automap's painting pinned pixel for pixel: maps with every terrain
// (0 to 35), every combination of room flags, link values 0 to 4, 7 and -3
// on every kind of link, both diagonals of every corner, missing rooms and
// negative seeds, painted at cell sizes 5, 9 and 13 and compared byte for
// byte with the pictures in tests/display/data. A picture that differs is
// written to the test's temporary folder for a look.
#include "display/automap_painter.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/automap_grid.h"
#include "display/automap_random.h"
#include "display/bitmap.h"

namespace {

// A map from a fixed generator (std::minstd_rand's numbers are the same
// everywhere): room k of the rows takes terrain 7k mod 36 and random flags,
// absent_in_8 of eight rooms are missing, and links and corners take values
// at random. The present rooms of the two maps below hold every terrain and
// each of the 32 flag combinations, and roads run along every kind of link.
automap_grid make_map(uint32_t seed, int absent_in_8) {
    std::minstd_rand r(seed);
    auto pick = [&r](int n) { return int(r() % uint32_t(n)); };
    const int link_values[] = {0, 1, 2, 3, 4, 7, -3};
    // A corner keeps six bits a diagonal: -3 arrives as 61.
    const int corner_values[] = {0, 1, 2, 3, 4, 7, 61};
    automap_grid grid;
    grid.clear();
    int k = 0;
    for (int y = 1; y < automap_grid_size; y += 2)
        for (int x = 1; x < automap_grid_size; x += 2, k++) {
            automap_cell &room = grid.at(x, y);
            room.f0 = 7 * k % 36;
            room.f1 = pick(32);
            if (pick(8) < absent_in_8) continue;
            // Seeds as a map message carries them (-192 to 63), now and then
            // a larger negative one; never 0, which means no room.
            room.f2 = k % 10 == 3 ? -1 - pick(100000) : pick(255) - 192;
            if (room.f2 >= 0) room.f2++;
        }
    for (int x = 0; x < automap_grid_size; x++)
        for (int y = 0; y < automap_grid_size; y++) {
            if (x % 2 == 1 && y % 2 == 1) continue;
            automap_cell &cell = grid.at(x, y);
            if (x % 2 == 1 || y % 2 == 1)
                cell.f4 = link_values[pick(7)];
            else if (pick(16) == 0)
                cell.f4 = -3; // both diagonals from one stray value
            else {
                // Two statements: the order of two calls in one expression is
                // the compiler's to choose, and changed the map between builds.
                const int rising = corner_values[pick(7)];
                const int falling = corner_values[pick(7)];
                cell.f4 = rising | falling << 16;
            }
        }
    return grid;
}

std::vector<unsigned char> rgb_of(const vond_bitmap &b) {
    std::vector<unsigned char> out;
    for (int y = 0; y < b.GetHeight(); y++)
        for (int x = 0; x < b.GetWidth(); x++) {
            const uint8_t *p = b.pixel_at(x, y);
            out.insert(out.end(), p, p + 3);
        }
    return out;
}

class AutomapGolden : public testing::TestWithParam<int> {
  protected:
    static void SetUpTestSuite() {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
    }

    // Paints the map at the test's cell size and compares it with the
    // picture name_<size>.png.
    void check(const std::string &name, const automap_grid &grid) {
        const int s = GetParam();
        vond_bitmap painted(23 * s + 1, 23 * s + 1);
        painted.Clear(vond_rgb{0, 0, 0});
        automap_random random;
        paint_automap(grid, s, painted, random);
        const std::vector<unsigned char> actual = rgb_of(painted);

        const std::string file = name + "_" + std::to_string(s) + ".png";
        wxImage golden;
        {
            wxLogNull quiet;
            golden.LoadFile(QM_SOURCE_DIR "/tests/display/data/" + file, wxBITMAP_TYPE_PNG);
        }
        std::vector<unsigned char> expected;
        if (golden.IsOk() && golden.GetWidth() == painted.GetWidth() &&
            golden.GetHeight() == painted.GetHeight())
            expected.assign(golden.GetData(), golden.GetData() + actual.size());
        if (expected == actual) return;

        size_t first = 0, differing = 0;
        for (size_t i = 0; i < actual.size() && i < expected.size(); i++)
            if (actual[i] != expected[i] && !differing++) first = i;
        const std::string written = testing::TempDir() + file;
        painted.to_wx_image().SaveFile(written, wxBITMAP_TYPE_PNG);
        const int pixel = int(first / 3);
        if (expected.empty())
            ADD_FAILURE() << file << ": no picture of that size; painted: " << written;
        else
            ADD_FAILURE() << file << ": " << differing << " bytes differ, the first at pixel ("
                          << pixel % painted.GetWidth() << ", " << pixel / painted.GetWidth()
                          << "); painted: " << written;
    }
};

TEST_P(AutomapGolden, DenseMapPaintsAsPictured) {
    check("automap_dense", make_map(1, 1));
}

TEST_P(AutomapGolden, SparseMapPaintsAsPictured) {
    check("automap_sparse", make_map(2, 4));
}

INSTANTIATE_TEST_SUITE_P(CellSizes, AutomapGolden, testing::Values(5, 9, 13),
                         [](const testing::TestParamInfo<int> &info) {
                             return "size" + std::to_string(info.param);
                         });

} // namespace
