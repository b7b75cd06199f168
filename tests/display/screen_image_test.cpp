// What a custom-drawn window puts on the screen: every paint shows exactly the
// pixels of its back buffer, however few rows the paint copied, and a
// repaint without a change leaves the screen as it was. Screen captures need
// the screen to themselves, so these run on the private X server with the
// other "_private" tests. The row bookkeeping of the bitmap is tested here
// without a screen.
#include "display/ansi_display.h"
#include "display/bitmap.h"
#include "display/glyph_font.h"
#include "display/text_control.h"
#include "tests/display/text_view_support.h"
#include "tests/support/poll_until.h"

#include <gmock/gmock.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/support/xlib_functions.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <wx/frame.h>

namespace {

// ---- rows marked by the drawing primitives ----

// Each primitive on a noisy bitmap: every row whose pixels changed lies in
// the range the bitmap reports, so a paint that copies only that range never
// leaves a stale row on the screen.
TEST(bitmap_changed_rows, cover_every_row_a_primitive_writes) {
    vond_glyph_font &font = test_text_font();
    vond_bitmap sprite(6, 5);
    sprite.Clear(vond_rgb{200, 10, 10});
    const vond_point triangle[] = {{4, 20}, {30, 26}, {10, 34}};
    struct draw_case {
        const char *name;
        std::function<void(vond_bitmap &)> draw;
    };
    const draw_case cases[] = {
        {"pixel",
         [](vond_bitmap &b) {
             b.SetPixel(5, 17, vond_rgb{1, 2, 3});
         }},
        {"line",
         [](vond_bitmap &b) {
             b.DrawLine(3, 9, 30, 14, vond_rgb{9, 9, 9});
         }},
        {"gradient_line",
         [](vond_bitmap &b) {
             b.DrawGradientLine(30, 2, 4, 7, vond_rgb{0, 0, 0}, vond_rgb{255, 0, 0});
         }},
        {"rectangle",
         [](vond_bitmap &b) {
             b.DrawFilledRectangle(2, 11, 20, 13, vond_rgb{4, 5, 6});
         }},
        {"circle",
         [](vond_bitmap &b) {
             b.DrawFilledCircle(16, 20, 4, vond_rgb{7, 7, 7});
         }},
        {"x_gradient",
         [](vond_bitmap &b) {
             b.DrawXGradientRectangle(0, 30, 39, 33, vond_rgb{0, 0, 0}, vond_rgb{90, 90, 90});
         }},
        {"y_gradient",
         [](vond_bitmap &b) {
             b.DrawYGradientRectangle(5, 3, 9, 8, vond_rgb{0, 0, 0}, vond_rgb{90, 90, 90});
         }},
        {"polygon",
         [&](vond_bitmap &b) {
             b.DrawPolygon(3, triangle, 0, 0, vond_rgb{1, 1, 1}, vond_rgb{2, 2, 2});
         }},
        {"bitmap_ignore_alpha", [&](vond_bitmap &b) { b.DrawBitmapIgnoreAlpha(sprite, 3, 25); }},
        {"bitmap_use_alpha", [&](vond_bitmap &b) { b.DrawBitmapUseAlpha(sprite, 30, 2); }},
        {"text",
         [&](vond_bitmap &b) {
             b.DrawText(font, "Ag", 2, 15, vond_rgb{255, 255, 255}, vond_rgb{0, 0, 90});
         }},
        {"text_transparent",
         [&](vond_bitmap &b) {
             b.DrawTextTransparent(font, "Wy", 12, 1, vond_rgb{0, 255, 0});
         }},
        {"clear",
         [](vond_bitmap &b) {
             b.Clear(vond_rgb{3, 3, 3});
         }},
    };
    for (const draw_case &c : cases) {
        vond_bitmap b(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                b.SetPixel(x, y, (x * 37 + y * 11) & 255, (x * y) & 255, (y * 53) & 255);
        const vond_bitmap before(b);
        int top = 0, bottom = 0;
        b.take_changed_rows(&top, &bottom);
        EXPECT_FALSE(b.take_changed_rows(&top, &bottom)) << c.name;
        c.draw(b);
        int first = -1, last = -1;
        for (int y = 0; y < 40; ++y)
            if (std::memcmp(b.pixel_at(0, y), before.pixel_at(0, y), 40 * 4) != 0) {
                if (first < 0) first = y;
                last = y;
            }
        ASSERT_GE(first, 0) << c.name << " changed nothing";
        ASSERT_TRUE(b.take_changed_rows(&top, &bottom)) << c.name;
        EXPECT_LE(top, first) << c.name;
        EXPECT_GE(bottom, last) << c.name;
    }
}

TEST(bitmap_changed_rows, a_new_bitmap_is_all_changed_and_off_range_drawing_marks_nothing) {
    vond_bitmap b(10, 7);
    int top = -1, bottom = -1;
    ASSERT_TRUE(b.take_changed_rows(&top, &bottom));
    EXPECT_EQ(0, top);
    EXPECT_EQ(6, bottom);
    b.DrawFilledRectangle(0, 20, 5, 30, vond_rgb{1, 1, 1});
    b.SetPixel(-1, 3, 1, 1, 1);
    b.DrawText(test_text_font(), "x", 0, 7, vond_rgb{1, 1, 1}, vond_rgb{0, 0, 0});
    EXPECT_FALSE(b.take_changed_rows(&top, &bottom));
}

// ---- the screen ----

// The window's area of the screen as 0x00RRGGBB words, from a connection of
// our own (so it sees what the X server shows, not what we meant to draw),
// once the server has done all the drawing the toolkit sent so far.
std::vector<uint32_t> capture(wxWindow *w) {
    static xlib_functions x;
    std::vector<uint32_t> out;
    if (!x.load()) return out;
    sync_toolkit_connection();
    Display *d = x.open_display(nullptr);
    if (!d) return out;
    wxPoint at = w->GetScreenPosition();
    int width = 0, height = 0;
    w->GetClientSize(&width, &height);
    XImage *image = x.get_image(d, DefaultRootWindow(d), at.x, at.y, unsigned(width),
                                unsigned(height), AllPlanes, ZPixmap);
    if (image) {
        for (int y = 0; y < height; ++y)
            for (int col = 0; col < width; ++col)
                out.push_back(uint32_t(XGetPixel(image, col, y)) & 0xffffff);
        XDestroyImage(image);
    }
    x.close_display(d);
    return out;
}

std::vector<uint32_t> expected_pixels(const vond_bitmap &b) {
    std::vector<uint32_t> out;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) {
            const uint8_t *p = b.pixel_at(x, y);
            out.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    return out;
}

// The first differing pixel as text, for failure messages.
std::string first_difference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b,
                             int width) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
                   "): " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
    return "none";
}

class screen_image_x11_private : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!getenv("QM_PRIVATE_X"))
            GTEST_SKIP() << "runs inside private_x_server.pointer_and_selection_tests";
        frame = new wxFrame(nullptr, wxID_ANY, "screen image", wxPoint(40, 40), wxSize(420, 240));
        display = new vond_ansi_display(frame, host, wxID_ANY, "display");
        display->set_font(&test_text_font());
        ctrl = display->textctrl;
        int w = 0, h = 0;
        frame->GetClientSize(&w, &h);
        display->set_size(0, 0, w, h);
        for (int i = 0; i < 40; ++i)
            feed("\x1b[3" + std::to_string(1 + i % 7) + "mrow " + std::to_string(i) +
                 " \x1b[0mplain tail\n");
        frame->Show();
        ASSERT_TRUE(wait_until([&] { return ctrl->IsShownOnScreen(); }));
    }
    void TearDown() override {
        delete frame;
        pump_events();
    }

    void feed(const std::string &text) {
        display->display_socket_data(text.data(), int(text.size()));
    }
    // Pumps events until done holds; false after the safety limit.
    static bool wait_until(const std::function<bool()> &done) {
        return poll_until(done, std::chrono::milliseconds(2), hang_limit, [] { pump_events(1); });
    }
    // Asks for a paint and waits until it happened and the screen shows it.
    bool repaint_and_wait() {
        int paints = ctrl->screen_image().paints();
        ctrl->redraw();
        if (!wait_until([&] { return ctrl->screen_image().paints() > paints; })) return false;
        return wait_until([&] { return capture(ctrl) == expected_pixels(ctrl->backing_bitmap()); });
    }

    wxFrame *frame = nullptr;
    test_display_host host;
    vond_ansi_display *display = nullptr;
    vond_textctrl *ctrl = nullptr;
};

TEST_F(screen_image_x11_private, the_screen_shows_the_back_buffer_before_and_after_a_repaint) {
    ASSERT_TRUE(repaint_and_wait()) << first_difference(
        capture(ctrl), expected_pixels(ctrl->backing_bitmap()), ctrl->backing_bitmap().GetWidth());
    const std::vector<uint32_t> before = capture(ctrl);
    // Red text really is on it, not just the background.
    EXPECT_GT(std::count_if(before.begin(), before.end(),
                            [](uint32_t p) { return (p >> 16) > 120 && (p >> 8 & 255) < 40; }),
              0);

    // A repaint with nothing changed copies nothing and shows the same.
    ASSERT_TRUE(repaint_and_wait());
    EXPECT_EQ(0, ctrl->screen_image().rows_copied());
    EXPECT_EQ(before, capture(ctrl));
}

TEST_F(screen_image_x11_private, a_paint_of_a_few_changed_rows_leaves_no_stale_row) {
    ASSERT_TRUE(repaint_and_wait());
    const int height = ctrl->backing_bitmap().GetHeight();
    // A selection on the last full line (above the empty one that follows
    // the last line feed) changes only its rows.
    const int glyph = ctrl->glyph_width['a'];
    const int y = height - ctrl->line_height / 2 - ctrl->line_height;
    auto mouse = [](wxEventType type, int x, int y, bool left_down) {
        wxMouseEvent e(type);
        e.m_x = x;
        e.m_y = y;
        e.SetLeftDown(left_down);
        return e;
    };
    wxMouseEvent down = mouse(wxEVT_LEFT_DOWN, 1 + glyph / 2, y, true);
    wxMouseEvent drag = mouse(wxEVT_MOTION, 1 + 6 * glyph, y, true);
    wxMouseEvent up = mouse(wxEVT_LEFT_UP, 1 + 6 * glyph, y, false);
    ctrl->mouse_input_handler(down);
    ctrl->mouse_input_handler(drag);
    ctrl->mouse_input_handler(up);
    ASSERT_TRUE(ctrl->has_selection());
    ASSERT_TRUE(repaint_and_wait()) << first_difference(
        capture(ctrl), expected_pixels(ctrl->backing_bitmap()), ctrl->backing_bitmap().GetWidth());
    EXPECT_GT(ctrl->screen_image().rows_copied(), 0);
    EXPECT_LE(ctrl->screen_image().rows_copied(), ctrl->line_height + 1);

    // One more line moves every row (once the drag's scroll lock ends).
    display->scroll_unlock();
    feed("\x1b[32mone more line\n");
    display->refresh_display();
    ASSERT_TRUE(repaint_and_wait()) << first_difference(
        capture(ctrl), expected_pixels(ctrl->backing_bitmap()), ctrl->backing_bitmap().GetWidth());
    EXPECT_GT(ctrl->screen_image().rows_copied(), height / 2);
}

} // namespace
