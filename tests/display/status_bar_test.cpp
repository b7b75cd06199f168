/*
 * Tests the status bar and its sky panel through their public fields and by rendering into
 * bitmaps. Ping samples feed a running mean, set_icons switches five icons from a string of flags,
 * and update_sky_display parses a status line into the sky panel's flags, terrain and minute plus
 * the clock text. set_size lays out the padlock, ping, clock and sky, and tooltip_at and
 * handle_pointer are checked against the spans it computes. The panel_host fields following and
 * unlocks give the lock state the bar reads and count the unlocks it asks for.
 */
#include "display/status_bar.h"

#include "display/embedded_images.h"

#include "tests/display/panel_host.h"
#include "tests/support/debug_log_capture.h"

#include <gmock/gmock.h>

#include <climits>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>

namespace {

class status_bar_test : public ::testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "status bar test");
        bar = new vond_status_bar(frame, host, wxID_ANY, "main status bar");
        bar->set_ui_font(panel_host::font.get());
    }
    void TearDown() override { delete frame; }

    panel_host host;
    wxFrame *frame = nullptr;
    vond_status_bar *bar = nullptr;
};

} // namespace

TEST_F(status_bar_test, ping_is_the_mean_of_the_last_four_samples) {
    for (int ms : {100, 200, 300, 400})
        bar->add_ping_sample(ms);
    // The first four samples average to 250; a fifth pushes out 100, giving (200+300+400+500)/4 =
    // 350, and the count stays at four.
    EXPECT_EQ(250, bar->ping);
    bar->add_ping_sample(500);
    EXPECT_EQ(350, bar->ping);
    EXPECT_EQ(4, bar->sample_count);

    for (int i = 0; i < 4; i++)
        bar->add_ping_sample(INT_MAX - i);
    EXPECT_EQ(INT_MAX - 2, bar->ping);

    // After reset the count is zero, so one sample of 40 is the ping by itself.
    bar->reset();
    EXPECT_EQ(0, bar->sample_count);
    bar->add_ping_sample(40);
    EXPECT_EQ(40, bar->ping);
}

TEST_F(status_bar_test, icons_follow_the_ones_up_to_the_end_of_the_text) {
    struct row {
        const char *text;
        int on[5];
    } rows[] = {
        {"10100", {1, 0, 1, 0, 0}},  {"", {0, 0, 0, 0, 0}},      {"0001", {0, 0, 0, 1, 0}},
        {"111111", {1, 1, 1, 1, 1}}, {"1x1 1", {1, 0, 1, 0, 1}}, {nullptr, {0, 0, 0, 0, 0}},
    };
    // Only the character '1' turns an icon on, by position; '0', 'x' or a blank leave it off,
    // characters past the fifth are ignored, and an empty or null string turns all five off.
    for (const row &r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(null)");
        bar->set_icons(r.text);
        EXPECT_THAT(bar->icons, ::testing::ElementsAreArray(r.on));
    }
    // Nothing past the terminating NUL counts.
    const char cut[] = {'1', 0, '1', '1', '1'};
    // The array ends at its NUL in the second position, so the three ones after it are never read.
    bar->set_icons(cut);
    EXPECT_THAT(bar->icons, ::testing::ElementsAre(1, 0, 0, 0, 0));
    // x 2 lies in the first icon, which is on; x 37 gets no tooltip while only that icon is lit.
    EXPECT_STREQ("You are not wielding anything.", bar->tooltip_at(2));
    EXPECT_EQ(nullptr, bar->tooltip_at(2 + 18 + 17));
}

TEST_F(status_bar_test, skystate_sets_flags_minute_and_time_text) {
    // The line holds three flag characters, then terrain, minute and the clock text up to the line
    // feed; nothing after the line feed is read.
    bar->update_sky_display("111 3 720 12:00 pm\nnext line");
    vond_sky_display &sky = *bar->sky;
    EXPECT_EQ(1, sky.wording);
    EXPECT_EQ(1, sky.sky_visible);
    EXPECT_EQ(1, sky.overcast);
    EXPECT_EQ(3, sky.terrain);
    EXPECT_EQ(720, sky.minute);
    EXPECT_STREQ("12:00 pm", bar->time_text.text());
    EXPECT_EQ(vond_rgb({192, 192, 192}), bar->clock_colour);
    EXPECT_EQ("You can see the overcast sky from here.", sky.tooltip());

    struct row {
        const char *text;
        int wording, visible, overcast, minute;
        const char *tooltip;
    } rows[] = {
        {"110 0 405 dawn", 1, 1, 0, 405, "You can see the clear sky from here."},
        {"011 0 1845", 0, 1, 1, 405, "It is cloudy and overcast."},
        {"0 0 -35 x", 0, 0, 0, 1405, "You can't see the sky from here."},
        {"1x1 0 2147483647 x", 1, 0, 0, 2147483647 % 1440, "You can't see the sky from here."},
        {"2 0 720 x", 0, 0, 0, 720, "You can't see the sky from here."},
    };
    // Minutes wrap into 0..1439, so 1845 becomes 405 and -35 becomes 1405. A short flag field such
    // as "0" leaves the missing flags off, 'x' or '2' set no flag, and the wording flag changes
    // how the tooltip is phrased, as the two overcast tooltips show.
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        bar->update_sky_display(r.text);
        EXPECT_EQ(r.wording, sky.wording);
        EXPECT_EQ(r.visible, sky.sky_visible);
        EXPECT_EQ(r.overcast, sky.overcast);
        EXPECT_EQ(r.minute, sky.minute);
        EXPECT_EQ(r.tooltip, sky.tooltip());
    }
    // The last row left "x" as the clock text; a line that ends at its minute, as below, clears
    // it.
    EXPECT_STREQ("x", bar->time_text.text());
    bar->update_sky_display("011 0 1845");
    EXPECT_STREQ("", bar->time_text.text());
}

TEST_F(status_bar_test, bad_skystate_numbers_are_logged_and_change_nothing) {
    debug_log_capture log;
    // Each bad line is logged and dropped whole: "x" as terrain, "later" as the minute and an
    // empty line all leave the values from the first, good line, the clock text "noon" included.
    bar->update_sky_display("111 3 720 noon");
    bar->update_sky_display("000 x 100 later");
    EXPECT_TRUE(
        log.contains("vond_status_bar::update_sky_display() - bad value for terrain field.\n"));
    bar->update_sky_display("000 4 later");
    EXPECT_TRUE(
        log.contains("vond_status_bar::update_sky_display() - bad value for current_minute.\n"));
    bar->update_sky_display("");
    EXPECT_EQ(1, bar->sky->wording);
    EXPECT_EQ(3, bar->sky->terrain);
    EXPECT_EQ(720, bar->sky->minute);
    EXPECT_STREQ("noon", bar->time_text.text());
}

TEST_F(status_bar_test, layout_puts_texts_right_and_keeps_the_sky_when_too_narrow) {
    int wp = 0, wc = 0;
    panel_host::font->measure_text("00000 ms", &wp, nullptr);
    panel_host::font->measure_text("00:00 pm", &wc, nullptr);
    // At 800 wide the padlock takes the last square of the bar's height (21). The ping text ends
    // 10 left of it and is as wide as "00000 ms", and the clock sits a further 10 left with the
    // width of "00:00 pm". The sky fills from x 100 to 10 short of the clock, inset one pixel top
    // and bottom.
    bar->set_size(0, 0, 800, 21);
    EXPECT_EQ(800, bar->lock_right);
    EXPECT_EQ(800 - 21, bar->lock_left);
    EXPECT_EQ(bar->lock_left - 10, bar->ping_right);
    EXPECT_EQ(bar->ping_right - wp, bar->ping_x);
    EXPECT_EQ(bar->ping_x - wc - 10, bar->clock_left);
    EXPECT_EQ(wxRect(100, 1, bar->clock_left - 110, 19), bar->sky->GetRect());

    // At 150 wide the sky keeps a width of 21 and the texts follow it rightward: the clock starts
    // at 100+21+10 = 131, the ping starts 10 past the clock's end, and the padlock ends up right
    // of the ping text.
    bar->set_size(0, 0, 150, 21);
    EXPECT_EQ(131, bar->clock_left);
    EXPECT_EQ(wc + 131, bar->clock_right);
    EXPECT_EQ(wc + 141, bar->ping_x);
    EXPECT_EQ(21, bar->sky->GetSize().x);
    EXPECT_GT(bar->lock_left, bar->ping_right);
}

TEST_F(status_bar_test, padlock_shows_while_locked_and_a_click_unlocks) {
    bar->set_size(0, 0, 600, 21);
    const int lock_x = bar->lock_left + 3;
    // With host.following at its default the padlock has no tooltip and a click does nothing;
    // setting following to 0 shows the lock.
    EXPECT_EQ(nullptr, bar->tooltip_at(lock_x));
    bar->handle_pointer(lock_x, true);
    EXPECT_EQ(0, host.unlocks);

    host.following = 0;
    EXPECT_STREQ("Scrolling is locked (click to unlock).", bar->tooltip_at(lock_x));
    // A pointer event with false does not unlock, nor does one with true a column left of the
    // padlock; only true on the padlock calls the host, once.
    bar->handle_pointer(lock_x, false);
    EXPECT_EQ(0, host.unlocks);
    bar->handle_pointer(bar->lock_left - 1, true);
    EXPECT_EQ(0, host.unlocks);
    bar->handle_pointer(lock_x, true);
    EXPECT_EQ(1, host.unlocks);
    // The clock's left column and the ping text's right column both fall inside their tooltip
    // spans.
    EXPECT_STREQ("This is the in-game time of day.", bar->tooltip_at(bar->clock_left));
    EXPECT_STREQ("This is the round trip server ping time.\nValues above 500 ms indicate "
                 "network lag.",
                 bar->tooltip_at(bar->ping_right));
}

TEST_F(status_bar_test, ping_text_is_drawn_in_green_once_a_sample_exists) {
    bar->set_size(0, 0, 600, 21);
    auto green_pixels = [&] {
        vond_bitmap b(600, 21);
        bar->render(b);
        int n = 0;
        for (int y = 0; y < 21; y++)
            for (int x = bar->ping_x; x <= bar->ping_right; x++) {
                const vond_rgb c = pixel(b, x, y);
                n += c.green > 100 && c.red == 0 && c.blue == 0;
            }
        return n;
    };
    // Before any sample there are no green pixels in the ping span; after one, its text shows more
    // than ten.
    EXPECT_EQ(0, green_pixels());
    bar->add_ping_sample(42);
    EXPECT_GT(green_pixels(), 10);
}

TEST_F(status_bar_test, icons_and_the_padlock_are_drawn_where_their_spans_are) {
    // A PNG handler is registered, if missing, before the embedded images are loaded.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
    load_embedded_images();
    bar->set_size(0, 0, 600, 21);
    // Lit pixels inside a span (the border rows and columns left out).
    auto lit = [&](int left, int right) {
        vond_bitmap b(600, 21);
        bar->render(b);
        int n = 0;
        for (int y = 2; y < 19; y++)
            for (int x = left; x <= right; x++)
                n += pixel(b, x, y) != vond_rgb{};
        return n;
    };
    // With "01000" only the second icon is on: the first span, x 2 to 19, stays black and the
    // second, 20 to 37, has lit pixels. The padlock span lights only after following is set to 0.
    bar->set_icons("01000");
    EXPECT_EQ(0, lit(2, 19));
    EXPECT_GT(lit(20, 37), 0);
    EXPECT_EQ(0, lit(bar->lock_left, bar->lock_right - 3));
    host.following = 0;
    EXPECT_GT(lit(bar->lock_left, bar->lock_right - 3), 0);
}

// Sky pixels for known minutes; the stars are moved below the panel so only
// sky, glow, sun and moon remain.
TEST(sky_display, paints_sky_glow_and_sun_for_the_minute) {
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "sky test");
    vond_sky_display *sky = new vond_sky_display(frame, wxID_ANY, "sky");
    for (int i = 0; i < vond_sky_display::star_count; i++)
        sky->star_y[i] = 0.9;
    struct row {
        int wording, visible, overcast, minute, x, y;
        vond_rgb colour;
    } rows[] = {
        {1, 1, 0, 720, 20, 5, {85, 170, 255}},  // day
        {1, 1, 0, 720, 42, 9, {255, 255, 255}}, // sun disc at 0.425 W
        {1, 1, 0, 720, 46, 9, {255, 255, 0}},   // its rim
        {1, 1, 1, 720, 20, 5, {69, 138, 208}},  // overcast: dimmed
        {1, 1, 1, 720, 42, 9, {224, 224, 224}}, // dimmed sun
        {1, 1, 1, 720, 46, 9, {208, 208, 208}},
        {1, 1, 0, 720, 0, 5, {255, 255, 255}},   // side lines
        {1, 1, 0, 405, 50, 2, {51, 102, 153}},   // dawn sky
        {1, 1, 0, 405, 1, 2, {225, 123, 153}},   // strongest dawn glow
        {1, 1, 0, 1140, 50, 2, {68, 136, 204}},  // dusk sky
        {1, 1, 0, 1140, 98, 2, {226, 136, 204}}, // strongest dusk glow
        {1, 1, 0, 60, 50, 2, {0, 0, 0}},         // night
        {1, 0, 0, 720, 20, 5, {0, 0, 0}},        // no sky here
        {1, 0, 0, 720, 0, 5, {160, 160, 160}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "minute " << r.minute << " at " << r.x << "," << r.y
                                        << " overcast " << r.overcast);
        // set_state takes wording, visibility, overcast, terrain and minute; terrain is 0
        // throughout. The rows cover noon (720) clear and overcast, dawn at 405 with its glow
        // checked at x 1, dusk at 1140 with its glow at x 98, black at minute 60, and a hidden
        // sky, which is black with grey side lines instead of white.
        sky->set_state(r.wording, r.visible, r.overcast, 0, r.minute);
        vond_bitmap b(100, 19);
        sky->render(b);
        EXPECT_EQ(r.colour, pixel(b, r.x, r.y));
    }
    // A day later, or earlier, is the same sky.
    sky->set_state(1, 1, 0, 0, 720 + 3 * 1440);
    EXPECT_EQ(720, sky->minute);
    sky->set_state(1, 1, 0, 0, -720);
    EXPECT_EQ(720, sky->minute);
    delete frame;
}

TEST(sky_display, stars_are_drawn_once_and_shine_only_at_night) {
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "sky test");
    vond_sky_display *sky = new vond_sky_display(frame, wxID_ANY, "sky");
    // Stars are placed when the panel is built: each x lies in [0, 1) and each colour has a
    // brightest channel between 192 and 255.
    for (int i = 0; i < vond_sky_display::star_count; i++) {
        EXPECT_GE(sky->star_x[i], 0.0);
        EXPECT_LT(sky->star_x[i], 1.0);
        const int brightest = std::max({sky->star_r[i], sky->star_g[i], sky->star_b[i]});
        EXPECT_GE(brightest, 192);
        EXPECT_LE(brightest, 255);
    }
    // One star at (100, 9) of a 200 by 19 panel at midnight, the rest below.
    for (int i = 0; i < vond_sky_display::star_count; i++)
        sky->star_y[i] = 0.9;
    sky->star_x[0] = sky->star_y[0] = 0.25;
    sky->star_r[0] = 200, sky->star_g[0] = 220, sky->star_b[0] = 240;
    struct row {
        int wording, minute;
        vond_rgb colour;
    } rows[] = {
        {1, 0, {200, 220, 240}},                                     // full brightness
        {0, 0, {104 * 200 / 208, 104 * 220 / 208, 104 * 240 / 208}}, // dimmed, half strength
        {1, 720, {85, 170, 255}},                                    // lost in the day sky
    };
    // At midnight with wording 1 the star keeps its colour; with wording 0 it is scaled by
    // 104/208, half strength; at noon the pixel is plain day sky.
    for (const row &r : rows) {
        sky->set_state(r.wording, 1, 0, 0, r.minute);
        vond_bitmap b(200, 19);
        sky->render(b);
        EXPECT_EQ(r.colour, pixel(b, 100, 9)) << r.minute;
    }
    delete frame;
}
