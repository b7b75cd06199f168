/*
 * Tests vond_bitmap's pixel access, fills, circles, lines, gradients, polygons, blits, text
 * glyphs, error logging and copies. For lines, gradient lines and polygons, 64-bit reference walks
 * with no clipping plot through plot_into into a second bitmap, and the real drawing must match it
 * byte for byte over every small case near a bitmap, random larger ones and ends at the int
 * limits. Other tests check exact pixels or the count from pixels_not, with expected values worked
 * out by hand.
 */
#include "display/bitmap.h"

#include "tests/support/debug_log_capture.h"

#include <gmock/gmock.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include <wx/image.h>

namespace {

const vond_rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
const vond_rgb fill{10, 20, 30}, outline{200, 100, 50};

// Out-of-range reads give {-1, -1, -1}, which matches no drawn colour.
vond_rgb colour_at(const vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    return p ? vond_rgb{p[0], p[1], p[2]} : vond_rgb{-1, -1, -1};
}
// Byte 3 of a pixel is its alpha; unlike colour_at there is no null check, so callers pass only
// points inside.
int alpha_at(const vond_bitmap &b, int x, int y) {
    return b.pixel_at(x, y)[3];
}

// Compares stride * height raw bytes, so alpha and any row padding must match as well as colour.
bool same_pixels(const vond_bitmap &a, const vond_bitmap &b) {
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.pixel_data(), b.pixel_data(), size_t(a.stride()) * a.GetHeight()) == 0;
}

// Coordinates of every pixel that differs from colour c.
std::vector<std::pair<int, int>> pixels_not(const vond_bitmap &b, const vond_rgb &c) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            if (colour_at(b, x, y) != c) out.push_back({x, y});
    return out;
}

vond_bitmap cleared(int w, int h, const vond_rgb &c = black) {
    vond_bitmap b(w, h);
    b.Clear(c);
    return b;
}

typedef std::function<void(int64_t, int64_t, const vond_rgb &)> plot_fn;

// The line algorithm step by step as written, without any clipping.
void reference_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const vond_rgb &c,
                    plot_fn plot) {
    if (x1 == x2 && y1 == y2) return plot(x1, y1, c);
    int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    // Ties (dx == dy) count as y-major; the swap makes the walk always run forward along the major
    // axis, which is why both directions of a line give the same pixels.
    bool x_major = dy < dx;
    if ((x_major && x1 > x2) || (!x_major && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    // For (0, 0) to (3, 1): major 3, minor 1, err 1; err goes 0, then -1 (y steps, err 2), then 1,
    // then 0, plotting (0, 0), (1, 0), (2, 1), (3, 1).
    int64_t err = major / 2, x = x1, y = y1;
    for (int64_t i = 0; i <= major; ++i) {
        plot(x, y, c);
        err -= minor;
        if (x_major)
            ++x;
        else
            ++y;
        if (err < 0) {
            if (x_major)
                y += y2 > y1 ? 1 : -1;
            else
                x += x2 > x1 ? 1 : -1;
            err += major;
        }
    }
}

void reference_gradient_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, vond_rgb c1,
                             vond_rgb c2, plot_fn plot) {
    // Unlike reference_line this never swaps ends, so the colour always runs from the first point;
    // ties count as y-major, and a single point gives major 0 and one pixel of c1.
    int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    bool x_major = dx > dy;
    int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx, steps = major + 1;
    // Colours are kept in 8.8 fixed point and the step divides by major + 1, so the last pixel
    // lies major steps on and stops short of c2; the step truncates toward zero.
    int64_t acc[3] = {c1.red * 256, c1.green * 256, c1.blue * 256};
    int64_t step[3] = {(c2.red - c1.red) * 256 / steps, (c2.green - c1.green) * 256 / steps,
                       (c2.blue - c1.blue) * 256 / steps};
    int64_t err = -(major / 2), x = x1, y = y1;
    int sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0), sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    for (int64_t i = 0; i <= major; ++i) {
        plot(x, y, vond_rgb{int(acc[0] >> 8), int(acc[1] >> 8), int(acc[2] >> 8)});
        err += minor;
        if (err >= 0) {
            if (x_major)
                y += sy;
            else
                x += sx;
            err -= major;
        }
        for (int k = 0; k < 3; ++k)
            acc[k] += step[k];
        if (x_major)
            x += sx;
        else
            y += sy;
    }
}

// The polygon algorithm with its edge table, sorts and half-open rows.
void reference_polygon(const std::vector<vond_point> &pts, const vond_rgb &o, const vond_rgb &f,
                       plot_fn plot) {
    // Each non-horizontal edge runs from its lower y to its higher, with x starting at the lower
    // end and moving by slope per row.
    struct edge {
        int64_t y_min, y_max;
        int active;
        double slope, x;
    };
    std::vector<edge> t;
    int n = int(pts.size());
    for (int i = 0; i < n; ++i) {
        vond_point p = pts[i], q = pts[i == 0 ? n - 1 : i - 1];
        if (p.y == q.y) continue;
        vond_point a = p.y < q.y ? p : q, b = p.y < q.y ? q : p;
        t.push_back({a.y, b.y, 0, double(b.x - a.x) / double(b.y - a.y), double(a.x)});
    }
    // A bubble sort on current x keeps edges ordered left to right for pairing.
    auto sort = [&] {
        for (size_t i = 0; i < t.size(); ++i)
            for (size_t j = 0; j + 1 < t.size() - i; ++j)
                if (t[j].x > t[j + 1].x) std::swap(t[j], t[j + 1]);
    };
    sort();
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (auto &e : t)
        first = std::min(first, e.y_min), last = std::max(last, e.y_max);
    for (int64_t y = first; y <= last; ++y) {
        edge *left = nullptr;
        for (auto &e : t) {
            if (e.y_min > y) continue;
            // An edge takes part only from the row after the one its top reaches, so the top row
            // of a triangle is left to its outline.
            if (!e.active) {
                e.active = 1;
                continue;
            }
            if (!left) {
                left = &e;
                continue;
            }
            // Active edges pair off left to right and each pair is filled with a horizontal line,
            // x truncated toward zero by the cast.
            reference_line(int64_t(left->x), y, int64_t(e.x), y, f, plot);
            left = nullptr;
        }
        std::vector<edge> kept;
        for (auto e : t) {
            // Edges ending before the next row are dropped; the rest move their x by one slope
            // step.
            if (e.y_max < y + 1) continue;
            if (e.y_min < y + 1) e.x += e.slope, e.y_min = y + 1;
            kept.push_back(e);
        }
        t = kept;
        sort();
    }
    // The outline is drawn last, over the fill, joining each point to the one before it.
    for (int i = 0; i < n; ++i) {
        vond_point p = pts[i], q = pts[i == 0 ? n - 1 : i - 1];
        reference_line(p.x, p.y, q.x, q.y, o, plot);
    }
}

// A plot into b with SetPixel's clipping.
plot_fn plot_into(vond_bitmap &b) {
    // Drops points outside the bitmap as SetPixel does, so the references can plot without
    // clipping.
    return [&b](int64_t x, int64_t y, const vond_rgb &c) {
        if (x >= 0 && y >= 0 && x < b.GetWidth() && y < b.GetHeight())
            b.SetPixel(int(x), int(y), c);
    };
}

} // namespace

TEST(bitmap, new_bitmap_is_opaque_and_sizes_below_one_have_no_pixels) {
    vond_bitmap b(3, 2), small;
    // A default-constructed bitmap is 16 by 16.
    EXPECT_EQ(16, small.GetWidth());
    EXPECT_EQ(16, small.GetHeight());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(255, alpha_at(b, x, y));
    EXPECT_FALSE(vond_bitmap(0, 5).IsOk());
    EXPECT_FALSE(vond_bitmap(-3, 5).IsOk());
    EXPECT_EQ(nullptr, b.pixel_at(3, 0));
    EXPECT_EQ(nullptr, b.pixel_at(0, -1));
}

TEST(bitmap, set_pixel_writes_colour_low_bits_and_keeps_alpha) {
    vond_bitmap b = cleared(4, 4);
    // Only the low 8 bits of each channel are stored: 263 gives 7, -1 gives 255, 513 gives 1, and
    // the alpha stays 255.
    b.SetPixel(1, 1, 256 + 7, -1, 513);
    EXPECT_EQ((vond_rgb{7, 255, 1}), colour_at(b, 1, 1));
    EXPECT_EQ(255, alpha_at(b, 1, 1));
    b.SetPixel(-1, 0, red);
    b.SetPixel(4, 0, red);
    b.SetPixel(0, 4, red);
    EXPECT_TRUE(pixels_not(b, black).size() == 1);
}

TEST(bitmap, filled_rectangle_orders_corners_clips_and_writes_alpha) {
    vond_bitmap one = cleared(20, 20);
    one.DrawFilledRectangle(5, 5, 5, 5, red);
    EXPECT_THAT(pixels_not(one, black), ::testing::ElementsAre(std::make_pair(5, 5)));

    vond_bitmap a = cleared(20, 20), b = cleared(20, 20);
    // Corners in either order draw the same inclusive block, 11 * 11 = 121 pixels.
    a.DrawFilledRectangle(10, 10, 0, 0, red);
    b.DrawFilledRectangle(0, 0, 10, 10, red);
    EXPECT_TRUE(same_pixels(a, b));
    EXPECT_EQ(121u, pixels_not(a, black).size());

    vond_bitmap c(20, 20);
    std::memset(c.pixel_data(), 0, size_t(c.stride()) * 20); // alpha 0 everywhere
    // Clipped to columns 15 to 19 and rows 0 to 2, 5 * 3 = 15 pixels; drawn pixels get alpha 255
    // while column 14 keeps 0.
    c.DrawFilledRectangle(15, -5, INT_MAX, 2, red);
    EXPECT_EQ(red, colour_at(c, 19, 0));
    EXPECT_EQ(255, alpha_at(c, 19, 2));
    EXPECT_EQ(0, alpha_at(c, 14, 0));
    EXPECT_EQ(15u, pixels_not(c, black).size());
}

TEST(bitmap, filled_circle_rows_follow_r_times_r_plus_one) {
    vond_bitmap dot = cleared(9, 9);
    dot.DrawFilledCircle(4, 4, 0, red);
    EXPECT_THAT(pixels_not(dot, black), ::testing::ElementsAre(std::make_pair(4, 4)));
    vond_bitmap neg = cleared(9, 9);
    neg.DrawFilledCircle(4, 4, -3, red);
    EXPECT_TRUE(same_pixels(dot, neg));

    vond_bitmap three = cleared(9, 9), block = cleared(9, 9);
    three.DrawFilledCircle(4, 4, 1, red);
    block.DrawFilledRectangle(3, 3, 5, 5, red);
    EXPECT_TRUE(same_pixels(three, block));

    // r = 2: rr = 6, half-widths 1, 2, 2, 2, 1.
    vond_bitmap two = cleared(9, 9), expect = cleared(9, 9);
    two.DrawFilledCircle(4, 4, 2, red);
    expect.DrawFilledRectangle(3, 2, 5, 2, red);
    expect.DrawFilledRectangle(2, 3, 6, 5, red);
    expect.DrawFilledRectangle(3, 6, 5, 6, red);
    EXPECT_TRUE(same_pixels(two, expect));

    // Clipped at a corner, far away, and enormous.
    vond_bitmap corner = cleared(9, 9);
    corner.DrawFilledCircle(0, 0, 2, red);
    // Centred on the corner, r = 2 keeps rows 0 to 2 at columns 0 to 2, 0 to 2 and 0 to 1, so 3 +
    // 3 + 2 = 8 pixels.
    EXPECT_EQ(8u, pixels_not(corner, black).size());
    vond_bitmap far = cleared(9, 9);
    far.DrawFilledCircle(INT_MAX, INT_MIN, 5, red);
    far.DrawFilledCircle(4, 1010, 999, red); // top row 11, below the bitmap
    EXPECT_TRUE(pixels_not(far, black).empty());
    vond_bitmap huge = cleared(9, 9);
    // A radius of INT_MAX must still cover every pixel rather than draw nothing.
    huge.DrawFilledCircle(4, 4, INT_MAX, red);
    EXPECT_TRUE(pixels_not(huge, red).empty());
}

TEST(bitmap, line_examples_and_both_directions) {
    vond_bitmap a = cleared(5, 5), b = cleared(5, 5);
    a.DrawLine(0, 0, 3, 1, red);
    b.DrawLine(3, 1, 0, 0, red);
    EXPECT_THAT(pixels_not(a, black),
                ::testing::UnorderedElementsAre(std::make_pair(0, 0), std::make_pair(1, 0),
                                                std::make_pair(2, 1), std::make_pair(3, 1)));
    EXPECT_TRUE(same_pixels(a, b));
    vond_bitmap p = cleared(5, 5);
    p.DrawLine(2, 3, 2, 3, red);
    EXPECT_THAT(pixels_not(p, black), ::testing::ElementsAre(std::make_pair(2, 3)));
}

TEST(bitmap, lines_match_the_unclipped_walk_wherever_their_ends_lie) {
    // Every line with ends in a band around a small bitmap, both kinds.
    vond_bitmap got(6, 5), want(6, 5);
    const vond_rgb c1{0, 40, 200}, c2{255, 240, 3};
    for (int x1 = -5; x1 <= 10; ++x1)
        for (int y1 = -5; y1 <= 10; ++y1)
            for (int x2 = -5; x2 <= 10; ++x2)
                for (int y2 = -5; y2 <= 10; ++y2)
                    for (int gradient = 0; gradient < 2; ++gradient) {
                        got.Clear(black);
                        want.Clear(black);
                        if (gradient) {
                            got.DrawGradientLine(x1, y1, x2, y2, c1, c2);
                            reference_gradient_line(x1, y1, x2, y2, c1, c2, plot_into(want));
                        } else {
                            got.DrawLine(x1, y1, x2, y2, c1);
                            reference_line(x1, y1, x2, y2, c1, plot_into(want));
                        }
                        ASSERT_TRUE(same_pixels(got, want))
                            << (gradient ? "gradient " : "line ") << x1 << "," << y1 << " " << x2
                            << "," << y2;
                    }
    // Longer lines on a larger bitmap.
    std::mt19937 rng(7);
    // Both kinds go into the same bitmap, the plain line reversed, so each must clip the same way
    // as its reference.
    std::uniform_int_distribution<int> coord(-300, 400);
    vond_bitmap big_got(100, 80), big_want(100, 80);
    for (int i = 0; i < 2000; ++i) {
        int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        big_got.Clear(black);
        big_want.Clear(black);
        big_got.DrawGradientLine(x1, y1, x2, y2, c1, c2);
        reference_gradient_line(x1, y1, x2, y2, c1, c2, plot_into(big_want));
        big_got.DrawLine(x2, y2, x1, y1, c2);
        reference_line(x2, y2, x1, y1, c2, plot_into(big_want));
        ASSERT_TRUE(same_pixels(big_got, big_want)) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST(bitmap, lines_with_far_ends_draw_only_their_visible_part) {
    vond_bitmap row = cleared(50, 10);
    row.DrawLine(INT_MIN, 5, INT_MAX, 5, red);
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ(red, colour_at(row, x, 5));
    EXPECT_EQ(50u, pixels_not(row, black).size());

    vond_bitmap diagonal = cleared(10, 10);
    diagonal.DrawLine(INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX, red);
    // The gradient line over the same diagonal overwrites the red one, so only blue remains, one
    // pixel per diagonal cell.
    diagonal.DrawGradientLine(INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1, blue, blue);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(blue, colour_at(diagonal, i, i));
    EXPECT_EQ(10u, pixels_not(diagonal, black).size());

    // A long shallow line: the clipped walk must agree with the full one.
    vond_bitmap got = cleared(64, 64), want = cleared(64, 64);
    // Over 200063 columns the clipped walk must reach x = 0 with the same error term as the full
    // walk, or its rows would shift.
    got.DrawLine(-100000, -3, 100063, 70, red);
    reference_line(-100000, -3, 100063, 70, red, plot_into(want));
    EXPECT_TRUE(same_pixels(got, want));
}

TEST(bitmap, gradient_line_starts_at_colour1_and_stops_short_of_colour2) {
    vond_bitmap b = cleared(10, 3);
    b.DrawGradientLine(0, 1, 9, 1, black, vond_rgb{100, 200, 255});
    // For red, 100 * 256 / 10 = 2560 per step; nine steps give 23040 >> 8 = 90, and likewise green
    // 180 and blue 229, short of {100, 200, 255}.
    EXPECT_EQ(black, colour_at(b, 0, 1));
    // step = colour * 256 / 10; the last pixel is 9 steps on.
    EXPECT_EQ((vond_rgb{(9 * (100 * 256 / 10)) >> 8, (9 * (200 * 256 / 10)) >> 8,
                        (9 * (255 * 256 / 10)) >> 8}),
              colour_at(b, 9, 1));
}

TEST(bitmap, gradient_rectangles_step_per_column_or_row_and_keep_alpha) {
    vond_bitmap x = cleared(255, 4);
    std::memset(x.pixel_data(), 0, size_t(x.stride()) * 4);
    // 255 columns from black to white give a step of 255 * 256 / 255 = 256, one level per column;
    // the alpha, zeroed beforehand, is left alone.
    x.DrawXGradientRectangle(0, 0, 254, 3, black, white);
    for (int col = 0; col < 255; ++col) {
        vond_rgb want{col, col, col};
        ASSERT_EQ(want, colour_at(x, col, 0)) << col;
        ASSERT_EQ(want, colour_at(x, col, 3)) << col;
    }
    EXPECT_EQ(0, alpha_at(x, 7, 2));

    vond_bitmap y = cleared(4, 255);
    // Corners given high first draw the same as low first.
    y.DrawYGradientRectangle(3, 254, 0, 0, black, white);
    for (int r = 0; r < 255; ++r)
        ASSERT_EQ((vond_rgb{r, r, r}), colour_at(y, 2, r)) << r;

    // Clipped on the left: the first visible column already has one step.
    vond_bitmap clipped = cleared(100, 2);
    clipped.DrawXGradientRectangle(-155, 0, 99, 1, black, white);
    EXPECT_EQ((vond_rgb{0, 0, 0}), colour_at(clipped, 0, 0));
    EXPECT_EQ((vond_rgb{99, 99, 99}), colour_at(clipped, 99, 0));

    vond_bitmap nothing = cleared(10, 10);
    // Rectangles wholly right of or above the bitmap draw nothing.
    nothing.DrawXGradientRectangle(10, 0, 20, 5, white, white);
    nothing.DrawYGradientRectangle(0, -20, 5, -1, white, white);
    EXPECT_TRUE(pixels_not(nothing, black).empty());
}

TEST(bitmap, polygon_triangle_fills_rows_after_the_first_then_outlines) {
    vond_bitmap got = cleared(16, 16), want = cleared(16, 16);
    vond_point tri[] = {{0, 0}, {10, 0}, {0, 10}};
    // Row 0 gets no fill; row y fills from 0 to 10 - y along the edge from (10, 0) to (0, 10),
    // whose x drops by one per row, and then the three edges are drawn in outline.
    got.DrawPolygon(3, tri, 0, 0, outline, fill);
    for (int y = 1; y <= 10; ++y)
        want.DrawLine(0, y, 10 - y, y, fill);
    want.DrawLine(0, 0, 0, 10, outline);
    want.DrawLine(10, 0, 0, 0, outline);
    want.DrawLine(0, 10, 10, 0, outline);
    EXPECT_TRUE(same_pixels(got, want));

    // The offset moves every point.
    vond_bitmap moved = cleared(16, 16), shifted = cleared(16, 16);
    vond_point tri2[] = {{2, 3}, {12, 3}, {2, 13}};
    moved.DrawPolygon(3, tri, 2, 3, outline, fill);
    shifted.DrawPolygon(3, tri2, 0, 0, outline, fill);
    EXPECT_TRUE(same_pixels(moved, shifted));
}

TEST(bitmap, polygons_match_the_edge_table_walk) {
    std::mt19937 rng(11);
    // x runs past both sides of the 80-pixel width and y past the bottom of the 90-pixel height,
    // so fills and outlines are clipped too.
    std::uniform_int_distribution<int> x_coord(-40, 120), y_coord(0, 110), count(3, 9);
    for (int i = 0; i < 600; ++i) {
        std::vector<vond_point> pts(count(rng));
        for (auto &p : pts)
            p = {x_coord(rng), y_coord(rng)};
        vond_bitmap got = cleared(80, 90), want = cleared(80, 90);
        got.DrawPolygon(int(pts.size()), pts.data(), 0, 0, outline, fill);
        reference_polygon(pts, outline, fill, plot_into(want));
        ASSERT_TRUE(same_pixels(got, want)) << "polygon " << i;
    }
}

TEST(bitmap, polygon_far_out_of_range_fills_only_the_bitmap) {
    vond_bitmap b = cleared(30, 20);
    vond_point big[] = {{-1000000000, -1000000000}, {1000000000, -1000000000}, {0, 1000000000}};
    // The triangle covers the bitmap and its edges lie far outside it, so every pixel is fill.
    b.DrawPolygon(3, big, 0, 0, outline, fill);
    EXPECT_TRUE(pixels_not(b, fill).empty());
    vond_bitmap away = cleared(30, 20);
    vond_point off[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {0, INT_MAX - 5}};
    // Points near INT_MAX plus an INT_MAX offset must draw nothing rather than wrap round into
    // view.
    away.DrawPolygon(3, off, INT_MAX, INT_MAX, outline, fill);
    EXPECT_TRUE(pixels_not(away, black).empty());
}

TEST(bitmap, polygon_point_count_limits_draw_nothing_and_log) {
    debug_log_capture log(1);
    std::vector<vond_point> many(1000, vond_point{1, 1});
    many[1] = {5, 9};
    many[2] = {9, 1};
    vond_bitmap b = cleared(12, 12);
    // Fewer than 3 or as many as 1000 points draw nothing and log an error already at level 1; 999
    // points draw.
    b.DrawPolygon(2, many.data(), 0, 0, outline, fill);
    b.DrawPolygon(1000, many.data(), 0, 0, outline, fill);
    EXPECT_TRUE(pixels_not(b, black).empty());
    std::string text = log.text();
    EXPECT_THAT(text, ::testing::HasSubstr("Error in vond_bitmap::DrawPolygon(), only got 2 "
                                           "points, need a minimum of 3.\n"));
    EXPECT_THAT(text, ::testing::HasSubstr(
                          "Error in vond_bitmap::DrawPolygon(), got 1000 points, max is 1000.\n"));
    b.DrawPolygon(999, many.data(), 0, 0, outline, fill);
    EXPECT_FALSE(pixels_not(b, black).empty());
}

TEST(bitmap, blits_clip_on_every_side) {
    vond_bitmap src(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, x * 10, y * 10, 99);
    uint8_t *raw = src.pixel_data();
    raw[3] = 7; // alpha of (0, 0)

    vond_bitmap d = cleared(5, 5);
    // At offset (-1, -1) destination (0, 0) takes source (1, 1) = {10, 10, 99} and (2, 1) takes
    // (3, 2) = {30, 20, 99}; (3, 0) would need source column 4 and stays black.
    d.DrawBitmapIgnoreAlpha(src, -1, -1);
    EXPECT_EQ((vond_rgb{10, 10, 99}), colour_at(d, 0, 0));
    EXPECT_EQ((vond_rgb{30, 20, 99}), colour_at(d, 2, 1));
    EXPECT_EQ(black, colour_at(d, 3, 0));
    d.DrawBitmapIgnoreAlpha(src, 4, 4);
    EXPECT_EQ(7, alpha_at(d, 4, 4)); // alpha is copied too
    EXPECT_EQ(black, colour_at(d, 3, 3));
    vond_bitmap before(d);
    // Offsets that put the source wholly outside, down to INT_MIN and INT_MAX, leave the
    // destination unchanged.
    d.DrawBitmapIgnoreAlpha(src, 5, 0);
    d.DrawBitmapIgnoreAlpha(src, INT_MIN, INT_MAX);
    d.DrawBitmapUseAlpha(src, -4, 0);
    EXPECT_TRUE(same_pixels(before, d));
}

TEST(bitmap, alpha_blit_scales_the_source_and_ignores_the_destination) {
    vond_bitmap src(2, 1);
    uint8_t *s = src.pixel_data();
    const uint8_t px[8] = {200, 100, 50, 128, 255, 255, 255, 255};
    std::memcpy(s, px, 8);
    vond_bitmap d = cleared(3, 2, white);
    d.pixel_data()[3] = 9;
    // Each channel is source * alpha >> 8, whatever the destination held: 200 * 128 >> 8 = 100,
    // and full alpha gives 255 * 255 >> 8 = 254; the destination alpha 9 is kept.
    d.DrawBitmapUseAlpha(src, 0, 0);
    EXPECT_EQ((vond_rgb{100, 50, 25}), colour_at(d, 0, 0));
    EXPECT_EQ(9, alpha_at(d, 0, 0));
    EXPECT_EQ((vond_rgb{254, 254, 254}), colour_at(d, 1, 0));
}

TEST(bitmap, glyphs_mix_by_green_coverage) {
    vond_bitmap glyph(3, 1);
    glyph.SetPixel(0, 0, 0, 0, 0);
    glyph.SetPixel(1, 0, 0, 128, 0); // only green counts
    glyph.SetPixel(2, 0, 255, 255, 255);

    vond_bitmap opaque = cleared(3, 1, vond_rgb{9, 9, 9});
    // Coverage is the glyph's green: text * g >> 8 plus background * (255 - g) >> 8, so g = 128
    // gives red 255 * 128 >> 8 = 127 and blue 255 * 127 >> 8 = 126.
    opaque.DrawTextGlyph(glyph, 0, 0, red, blue);
    EXPECT_EQ(blue, colour_at(opaque, 0, 0));
    EXPECT_EQ((vond_rgb{127, 0, 126}), colour_at(opaque, 1, 0));
    EXPECT_EQ((vond_rgb{254, 0, 0}), colour_at(opaque, 2, 0));

    vond_bitmap over = cleared(3, 1, vond_rgb{0, 0, 255});
    over.pixel_data()[7] = 3;
    // The transparent form mixes with the pixel already there and keeps that pixel's alpha.
    over.DrawTextGlyphTransparent(glyph, 0, 0, red);
    EXPECT_EQ(blue, colour_at(over, 0, 0));
    EXPECT_EQ((vond_rgb{127, 0, 126}), colour_at(over, 1, 0));
    EXPECT_EQ(3, alpha_at(over, 1, 0));

    vond_bitmap clipped = cleared(3, 1, vond_rgb{9, 9, 9});
    // At x = -2 only the glyph's full-coverage third column lands, at 0, as 255 * 255 >> 8 = 254;
    // drawing at row 1 or at INT_MIN leaves the bitmap alone.
    clipped.DrawTextGlyph(glyph, -2, 0, white, black);
    EXPECT_EQ((vond_rgb{254, 254, 254}), colour_at(clipped, 0, 0));
    EXPECT_EQ((vond_rgb{9, 9, 9}), colour_at(clipped, 1, 0));
    clipped.DrawTextGlyph(glyph, 0, 1, white, black);
    clipped.DrawTextGlyph(glyph, INT_MIN, INT_MIN, white, black);
    EXPECT_EQ((vond_rgb{9, 9, 9}), colour_at(clipped, 1, 0));
}

TEST(bitmap, pixel_failures_log_from_level_two) {
    vond_bitmap empty(0, 0), ok(2, 2);
    {
        debug_log_capture log(1);
        empty.Clear(red);
        EXPECT_EQ("", log.text());
    }
    // From level 2 each failing call logs its own line, naming the dest or src buffer that failed;
    // SetPixel and DrawLine on the empty bitmap add nothing.
    debug_log_capture log(2);
    empty.Clear(red);
    empty.ClearAlpha();
    empty.DrawFilledCircle(0, 0, 1, red);
    empty.DrawFilledRectangle(0, 0, 1, 1, red);
    empty.DrawXGradientRectangle(0, 0, 1, 1, red, red);
    empty.DrawYGradientRectangle(0, 0, 1, 1, red, red);
    empty.DrawTextGlyph(ok, 0, 0, red, red);
    ok.DrawTextGlyphTransparent(empty, 0, 0, red);
    empty.DrawBitmapIgnoreAlpha(ok, 0, 0);
    ok.DrawBitmapUseAlpha(empty, 0, 0);
    empty.SetPixel(0, 0, red);
    empty.DrawLine(0, 0, 5, 5, red);
    EXPECT_EQ("Error in vond_bitmap::Clear(), pixel data failed?\n"
              "Error in vond_bitmap::ClearAlpha(), pixel data failed?\n"
              "Error in vond_bitmap::DrawFilledCircle(), pixel data failed?\n"
              "Error in vond_bitmap::DrawFilledRectangle(), pixel data failed?\n"
              "Error in vond_bitmap::DrawXGradientRectangle(), pixel data failed?\n"
              "Error in vond_bitmap::DrawYGradientRectangle(), pixel data failed?\n"
              "Error in vond_bitmap::DrawTextGlyph(), pixel data dest failed?\n"
              "Error in vond_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n"
              "Error in vond_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n"
              "Error in vond_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n",
              log.text());
}

TEST(bitmap, copies_are_deep_and_images_keep_their_alpha) {
    vond_bitmap a = cleared(3, 3, red);
    // Both the copy constructor and CopyFrom take their own pixels, and CopyFrom takes the
    // source's size.
    vond_bitmap b(a);
    vond_bitmap c(1, 1);
    c.CopyFrom(a);
    a.Clear(blue);
    EXPECT_EQ(red, colour_at(b, 2, 2));
    EXPECT_EQ(3, c.GetWidth());
    EXPECT_EQ(red, colour_at(c, 1, 2));

    wxImage image(2, 1);
    image.SetRGB(0, 0, 1, 2, 3);
    image.SetRGB(1, 0, 4, 5, 6);
    image.SetAlpha();
    image.SetAlpha(0, 0, 17);
    image.SetAlpha(1, 0, 255);
    // The wxImage's alpha comes across into the bitmap, and to_wx_image carries the colours back
    // out.
    vond_bitmap from(image);
    EXPECT_EQ((vond_rgb{1, 2, 3}), colour_at(from, 0, 0));
    EXPECT_EQ(17, alpha_at(from, 0, 0));
    wxImage back = from.to_wx_image();
    ASSERT_TRUE(back.IsOk());
    EXPECT_EQ(4, back.GetRed(1, 0));
    EXPECT_EQ(6, back.GetBlue(1, 0));
}
