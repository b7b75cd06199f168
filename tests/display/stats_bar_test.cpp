/*
 * Tests the stats bar by setting its layout fields and values directly, rendering into a bitmap
 * and reading pixels back. The fixture builds the bar inside a throwaway frame with the shared
 * test font. place_health_bar fixes a geometry so pixel counts don't depend on layout, while the
 * layout tests call set_size and check the fields it computes. Tick marks are checked against
 * expected pixels and also against reference_ticks, a direct loop that draw_point_ticks must match
 * pixel for pixel. Tooltips and the border flash are driven through tooltip_at and
 * animation_callback.
 */
#include "display/stats_bar.h"

#include "tests/display/panel_host.h"

#include <gmock/gmock.h>

#include <wx/frame.h>

namespace {

// These are the fill and tick colours the pixel checks compare against; white also marks ticks
// above the value.
const vond_rgb health_body{128, 0, 0}, health_edge{255, 32, 32};
const vond_rgb white{255, 255, 255};

class stats_bar_test : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "stats bar test");
        bar = new vond_stats_bar(frame, host, wxID_ANY, "main status display");
        bar->set_ui_font(panel_host::font.get());
    }
    // Only the frame is deleted; the bar was created with the frame as its parent and is not
    // deleted on its own.
    void TearDown() override { delete frame; }

    // A bar of fixed geometry (no layout): health at x 10, t wide.
    void place_health_bar(int t) {
        bar->show_points = 1;
        bar->label_style = 3;
        bar->hp_x = 10;
        // Mana and movement start at x 300, the right edge of the 300-wide test bitmaps, so only
        // the health bar lands inside the picture.
        bar->mana_x = bar->move_x = 300;
        bar->bar_width = t;
        bar->bars_y = 4;
        bar->bar_height = 8;
    }
    // Body-coloured pixels of the health bar's inner row.
    int filled(const vond_bitmap &b) {
        // The count runs across the whole width on the row one below the bar's top, so a fill of
        // value*t/max shows as that many body pixels.
        int n = 0;
        for (int x = 0; x < b.GetWidth(); x++)
            n += pixel(b, x, bar->bars_y + 1) == health_body;
        return n;
    }

    panel_host host;
    wxFrame *frame = nullptr;
    vond_stats_bar *bar = nullptr;
};

// The tick marks as a plain loop over every multiple of 100: what the
// column walk must reproduce wherever the loop is affordable.
void reference_ticks(vond_bitmap &b, int value, int max, int x, int t, int bars_y, int h) {
    for (int64_t i = 100; i < max; i += 100) {
        // The product is taken in 64 bits because, with max near 2^31 and t 150, i*t exceeds int.
        // For example, i 300, t 60 and max 500 give 36, plus x.
        const int xi = int(i * t / max) + x;
        if (i <= value) {
            b.SetPixel(xi, bars_y - 1, health_edge);
            b.SetPixel(xi, bars_y + h + 1, health_body);
        } else {
            b.DrawLine(xi, bars_y + h / 2 + 1, xi, bars_y + h / 2 - 1, white);
        }
    }
}

} // namespace

// The fill is value*t/max, clamped to 0..t, and a zero maximum is drawn full. 2^30 * 60 overflows
// 32 bits but yields 30 in 64 bits, and 2000000000*200/2147483647 is 186.26, truncated to 186.
TEST_F(stats_bar_test, point_bar_fills_value_over_maximum_in_64_bits) {
    struct row {
        int value, max, t, fill;
    } rows[] = {
        {50, 100, 60, 30},
        {5, 0, 60, 60},
        {-5, 100, 60, 0},
        {150, 100, 60, 60},
        {0, 100, 60, 0},
        {2147483647, 2147483647, 60, 60},
        {1073741824, 2147483647, 60, 30},
        {2000000000, 2147483647, 200, 186},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << "/" << r.max << " over " << r.t);
        place_health_bar(r.t);
        bar->hp = r.value;
        bar->hp_max = r.max;
        vond_bitmap b(300, 21);
        bar->render(b);
        EXPECT_EQ(r.fill, filled(b));
    }
}

TEST_F(stats_bar_test, ticks_mark_each_hundred_filled_below_the_value_white_above) {
    // With a maximum of 100 no hundred lies below it (the loop stops before max), so no tick at
    // all is drawn.
    place_health_bar(60);
    bar->hp = 50;
    bar->hp_max = 100;
    vond_bitmap none(300, 21);
    bar->render(none);
    for (int x = 0; x < 300; x++)
        EXPECT_NE(health_edge, pixel(none, x, bar->bars_y - 1)) << x;

    // With 250 of 500, the hundreds 100 and 200 are at or below the value and are drawn filled at
    // x 22 and 34 (i*60/500+10); 300 and 400 get white marks at x 46 and 58.
    bar->hp = 250;
    bar->hp_max = 500;
    vond_bitmap b(300, 21);
    bar->render(b);
    const int mid = bar->bars_y + bar->bar_height / 2;
    for (int i : {100, 200}) {
        const int xi = i * 60 / 500 + 10;
        EXPECT_EQ(health_edge, pixel(b, xi, bar->bars_y - 1)) << i;
        EXPECT_EQ(health_body, pixel(b, xi, bar->bars_y + bar->bar_height + 1)) << i;
    }
    for (int i : {300, 400}) {
        const int xi = i * 60 / 500 + 10;
        for (int y = mid - 1; y <= mid + 1; y++)
            EXPECT_EQ(white, pixel(b, xi, y)) << i;
        EXPECT_NE(health_edge, pixel(b, xi, bar->bars_y - 1)) << i;
    }
}

TEST(stats_bar_ticks, column_walk_draws_what_the_plain_loop_draws) {
    struct row {
        int value, max, t;
    } rows[] = {
        {250, 500, 60},           {0, 101, 30},     {99, 1000, 17},      {100, 1000, 17},
        {777, 2500, 300},         {5000, 5000, 45}, {12345, 60000, 200}, {-1, 1000000, 150},
        {4999999, 10000000, 150}, {300, 200, 60},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << "/" << r.max << " over " << r.t);
        vond_bitmap walked(320, 20), looped(320, 20);
        // Both bitmaps start in the same grey, so untouched pixels compare equal and any stray
        // pixel from either drawing shows. The rows include a value of -1, a value above the
        // maximum, and ten million over 150 columns, where many hundreds share one column.
        walked.Clear(vond_rgb{9, 9, 9});
        looped.Clear(vond_rgb{9, 9, 9});
        draw_point_ticks(walked, r.value, r.max, 7, r.t, 6, 8, health_edge, health_body);
        reference_ticks(looped, r.value, r.max, 7, r.t, 6, 8);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(pixel(looped, x, y), pixel(walked, x, y)) << x << "," << y;
    }
}

TEST(stats_bar_ticks, a_huge_maximum_marks_every_column_once) {
    vond_bitmap b(100, 20);
    b.Clear(vond_rgb{9, 9, 9});
    // A maximum of 2147483647 holds about 21 million hundreds across 60 columns, so the expected
    // pixels are written out here instead of coming from the plain loop.
    draw_point_ticks(b, 1073741824, 2147483647, 0, 60, 6, 8, health_edge, health_body);
    for (int x = 0; x < 60; x++) {
        // Columns left of the value hold filled marks, the others white ones
        // (the value 2^30 starts column 30, whose first hundred lies above it).
        const bool filled = pixel(b, x, 5) == health_edge;
        const bool open = pixel(b, x, 10) == white;
        EXPECT_EQ(x < 30, filled) << x;
        EXPECT_EQ(x >= 30, open) << x;
    }
    // Column 60 stays untouched: every hundred lies below the maximum, so i*60/max is at most 59.
    EXPECT_EQ(vond_rgb({9, 9, 9}), pixel(b, 60, 5));
}

TEST_F(stats_bar_test, layout_picks_the_longest_labels_that_fit_and_keeps_narrow_bars_usable) {
    bar->show_points = 1;
    bar->show_exp = 1;
    // At 984 wide the longest label style, 0, fits. Bar height is half the panel height and the
    // row starts a quarter of the way down: 10 and 5 for 21 pixels.
    bar->set_size(0, 0, 984, 21);
    EXPECT_EQ(0, bar->label_style);
    EXPECT_EQ(10, bar->hp_x);
    EXPECT_GT(bar->bar_width, 984 / 10);
    EXPECT_EQ(21 / 2, bar->bar_height);
    EXPECT_EQ(21 / 4, bar->bars_y);

    // At 100 wide style 3 is picked and each bar is 15 wide, with starts 25 apart.
    bar->set_size(0, 0, 100, 21);
    EXPECT_EQ(3, bar->label_style);
    EXPECT_EQ(15, bar->bar_width);
    EXPECT_THAT((std::vector<int>{bar->hp_x, bar->mana_x, bar->move_x, bar->exp_x}),
                ::testing::ElementsAre(10, 35, 60, 85));

    // Health and enemy: two rows, the enemy's on top.
    bar->show_exp = 0;
    bar->show_enemy = 1;
    // At 42 high each bar is a quarter of the height (10), the enemy row starts at 5 and the main
    // row starts half the height lower, at 26. With experience off, its x equals movement's.
    bar->set_size(0, 0, 984, 42);
    EXPECT_EQ(42 / 4, bar->bar_height);
    EXPECT_EQ(42 / 8, bar->top_row_y);
    EXPECT_EQ(42 / 8 + 42 / 2, bar->bars_y);
    EXPECT_EQ(bar->move_x, bar->exp_x);
}

TEST_F(stats_bar_test, experience_layers_and_enemy_bar_after_reset) {
    bar->show_exp = 1;
    bar->show_enemy = 1;
    bar->set_size(0, 0, 600, 21);
    const int t = bar->bar_width;
    bar->exp[0] = 1000;
    bar->exp[1] = 500;
    vond_bitmap b(600, 21);
    bar->render(b);
    const int inner = bar->top_row_y + bar->bar_height / 2;
    // exp[1] is half of exp[0], so the column just left of the middle takes the brighter shade and
    // the last column the darker one; the bar's top row is a third colour.
    EXPECT_EQ(vond_rgb({48, 0, 48}), pixel(b, bar->exp_x + t - 1, inner));
    EXPECT_EQ(vond_rgb({80, 0, 80}), pixel(b, bar->exp_x + t / 2 - 1, inner));
    EXPECT_EQ(vond_rgb({176, 0, 176}), pixel(b, bar->exp_x + 1, bar->top_row_y));

    // After a reset no enemy: the enemy bar is an empty frame.
    bar->reset();
    EXPECT_FALSE(bar->IsShown());
    EXPECT_STREQ("(no enemy)", bar->enemy_name.text());
    vond_bitmap empty(600, 21);
    bar->render(empty);
    for (int x = bar->hp_x; x < bar->hp_x + t; x++)
        EXPECT_EQ(vond_rgb{}, pixel(empty, x, bar->top_row_y + 1)) << x;
    // At half, the column just left of the enemy bar's middle is filled and the column two to the
    // right is still black.
    bar->enemy_percent = 50;
    vond_bitmap half(600, 21);
    bar->render(half);
    EXPECT_EQ(vond_rgb({128, 64, 32}), pixel(half, bar->hp_x + t / 2 - 1, bar->top_row_y + 2));
    EXPECT_EQ(vond_rgb{}, pixel(half, bar->hp_x + t / 2 + 1, bar->top_row_y + 2));
}

TEST_F(stats_bar_test, tooltips_name_the_bar_under_the_pointer) {
    bar->show_points = 1;
    bar->show_enemy = 1;
    bar->set_size(0, 0, 984, 42);
    const int t = bar->bar_width;
    // Hit tests include a bar's right and bottom edges (mana_x + t, bars_y + bar_height) but not
    // the column left of health; above mana there is no enemy bar, so nothing is named there.
    EXPECT_STREQ("Your current health.", bar->tooltip_at(bar->hp_x, bar->bars_y));
    EXPECT_STREQ("Your current mana.", bar->tooltip_at(bar->mana_x + t, bar->bars_y));
    EXPECT_STREQ("Your current movement.",
                 bar->tooltip_at(bar->move_x, bar->bars_y + bar->bar_height));
    EXPECT_STREQ("Your current enemy's health.", bar->tooltip_at(bar->hp_x + 1, bar->top_row_y));
    EXPECT_EQ(nullptr, bar->tooltip_at(bar->hp_x - 1, bar->bars_y));
    EXPECT_EQ(nullptr, bar->tooltip_at(bar->mana_x, bar->top_row_y));
}

TEST_F(stats_bar_test, border_flashes_white_on_odd_steps_with_the_top_edge_added) {
    bar->border_mask = 8;
    // Border mask 8 draws the sides (white outer column, grey inner column at x 1) but not the top
    // edge, which stays black until a flash.
    bar->set_size(0, 0, 200, 21);
    vond_bitmap b(200, 21);
    bar->render(b);
    EXPECT_EQ(white, pixel(b, 0, 10));
    EXPECT_EQ(vond_rgb({128, 128, 128}), pixel(b, 1, 10));
    EXPECT_EQ(vond_rgb{}, pixel(b, 100, 0));

    bar->start_flash();
    // Each callback takes one step while it returns true; odd steps draw white and add the top
    // edge, even ones draw black. This call plus fifteen more end the flash, sixteen steps in all.
    EXPECT_TRUE(bar->animation_callback(200)); // 15 steps left: white
    bar->render(b);
    EXPECT_EQ(white, pixel(b, 100, 0));
    EXPECT_EQ(white, pixel(b, 1, 10));
    EXPECT_TRUE(bar->animation_callback(200)); // 14: black
    bar->render(b);
    EXPECT_EQ(vond_rgb{}, pixel(b, 100, 0));
    for (int i = 0; i < 14; i++)
        bar->animation_callback(200);
    EXPECT_FALSE(bar->is_flashing());
}
