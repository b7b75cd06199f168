/*
 * Checks vond_bitmap's outline, border-edge and bevel drawing by painting small bitmaps and
 * comparing picture() rows, one character per pixel through a legend of colours.
 */
#include "display/bitmap.h"
#include "display/image_button.h"

#include "tests/display/button_test_support.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const vond_rgb background{1, 2, 3}, red{200, 0, 0};
const std::map<char, vond_rgb> legend = {
    {'.', background}, {'W', {255, 255, 255}}, {'G', {128, 128, 128}}, {'K', {0, 0, 0}}, {'R', red},
};

// Untouched pixels keep the background colour and show as '.' in the legend.
vond_bitmap blank(int width, int height) {
    vond_bitmap b(width, height);
    b.Clear(background);
    return b;
}

TEST(border_drawing, outline_has_black_corners) {
    vond_bitmap b = blank(5, 4);
    b.DrawOutline(red, 5, 4);
    EXPECT_THAT(picture(b, legend), ElementsAre("KRRRK", //
                                                "R...R", //
                                                "R...R", //
                                                "KRRRK"));
    // A 1x1 outline is a single black corner, and a 3x2 outline in a 4x4 bitmap fills only its
    // top-left corner.
    vond_bitmap one = blank(1, 1);
    one.DrawOutline(red, 1, 1);
    EXPECT_THAT(picture(one, legend), ElementsAre("K"));
    // A smaller outline stays in its corner of a larger bitmap.
    vond_bitmap inner = blank(4, 4);
    inner.DrawOutline(red, 3, 2);
    EXPECT_THAT(picture(inner, legend), ElementsAre("KRK.", //
                                                    "KRK.", //
                                                    "....", //
                                                    "...."));
}

TEST(border_drawing, edges_follow_the_mask) {
    struct row {
        int mask;
        const vond_rgb *colour;
        std::vector<std::string> expected;
    };
    // As the table shows, bit 1 draws the top row, 2 the right two columns, 4 the bottom row and 8
    // the left two columns, white then grey; a colour pointer paints every edge pixel in that
    // colour, and mask 0 draws nothing.
    const row rows[] = {
        {15, nullptr, {"WWWWWW", "WG..WW", "WG..WW", "WWWWWW"}},
        {8, nullptr, {"WG....", "WG....", "WG....", "WG...."}},
        {2, nullptr, {"....WW", "....WW", "....WW", "....WW"}},
        {1 | 4, nullptr, {"WWWWWW", "......", "......", "WWWWWW"}},
        {8 | 1, &red, {"RRRRRR", "RR....", "RR....", "RR...."}},
        {0, nullptr, {"......", "......", "......", "......"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mask);
        vond_bitmap b = blank(6, 4);
        b.DrawBorderEdges(6, 4, r.mask, r.colour);
        EXPECT_THAT(picture(b, legend), ElementsAreArray(r.expected));
    }
}

TEST(border_drawing, bevels_light_and_darken_the_face) {
    const vond_rgb face{200, 100, 0}, light{255, 198, 48}, dark{100, 50, 0};
    const std::map<char, vond_rgb> bevel_legend = {{'f', face}, {'L', light}, {'D', dark}};
    vond_bitmap raised(5, 5);
    raised.Clear(face);
    // Type 1 lights the upper-left and darkens the lower-right, type 2 does the reverse; the
    // top-left pixel and the centre keep the face colour.
    draw_bevel(raised, 5, 5, face, 1);
    EXPECT_THAT(picture(raised, bevel_legend), ElementsAre("fLLLL", //
                                                           "LLLLD", //
                                                           "LLfDD", //
                                                           "LLDDD", //
                                                           "LDDDD"));
    vond_bitmap sunken(5, 5);
    sunken.Clear(face);
    draw_bevel(sunken, 5, 5, face, 2);
    EXPECT_THAT(picture(sunken, bevel_legend), ElementsAre("fDDDD", //
                                                           "DDDDL", //
                                                           "DDfLL", //
                                                           "DDLLL", //
                                                           "DLLLL"));
    // Channels near white saturate; black gives 48 and 0.
    vond_bitmap grey(3, 3);
    const vond_rgb pale{250, 0, 120};
    grey.Clear(pale);
    draw_bevel(grey, 3, 3, pale, 1);
    const uint8_t *p = grey.pixel_at(1, 0);
    // The expected values fit light = 3c / 2 + 48 capped at 255 and dark = c / 2: 120 gives 228
    // and 60, 250 gives 255 and 125.
    EXPECT_EQ(vond_rgb({p[0], p[1], p[2]}), vond_rgb({255, 48, 228}));
    p = grey.pixel_at(2, 2);
    EXPECT_EQ(vond_rgb({p[0], p[1], p[2]}), vond_rgb({125, 0, 60}));
}

} // namespace
