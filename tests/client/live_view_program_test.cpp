// The live view on the real quellmoor program: with it switched on in
// view.cfg, PgUp splits the output; while text arrives the part read back
// keeps every pixel and the strip at the foot changes; Escape, or paging
// down to the newest text, makes one view again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_screen_capture.h"
#include "tests/support/test_files.h"

namespace {

// The strip's top border: a light line over the border's grey.
const screen_rgb border_light = {160, 160, 160};
const screen_rgb border_grey = {96, 96, 96};
const screen_rgb frame_red = {255, 0, 0};

// Where the split shows: the border's first row and its columns, and the
// first row of the upper part under the locked frame's red line.
struct split_seen {
    int border = -1;
    int left = 0, right = 0;
    int top = 0;
};

split_seen find_split(const screen_image &image) {
    split_seen s;
    for (int y = 1; y + 1 < image.height && s.border < 0; y++) {
        int run = 0;
        for (int x = 0; x < image.width; x++) {
            const bool on = image.at(x, y) == border_light && image.at(x, y + 1) == border_grey;
            run = on ? run + 1 : 0;
            if (run >= 200) {
                s.border = y;
                s.left = x - run + 1;
                while (x < image.width && image.at(x, y) == border_light)
                    x++;
                s.right = x;
                break;
            }
        }
    }
    if (s.border < 0) return s;
    int y = s.border - 1;
    while (y > 0 && image.at(s.left + 3, y) != frame_red)
        y--;
    s.top = y + 3; // the frame's two lines
    return s;
}

class LiveViewProgram : public program_under_window_manager {
  protected:
    screen_image capture(unsigned long id) { return x11_capture_window(id, display.c_str()); }
    // The part read back, left of where docked panels may sit.
    std::vector<screen_rgb> upper(const screen_image &image, const split_seen &s) {
        return screen_region(image, s.left, s.left + (s.right - s.left) / 2, s.top, s.border);
    }
    std::vector<screen_rgb> strip(const screen_image &image, const split_seen &s) {
        return screen_region(image, s.left, s.right, s.border + 6, s.border + 60);
    }
};

TEST_F(LiveViewProgram, TheUpperPartHoldsStillWhileTheStripShowsWhatArrives) {
    write_test_file(home + "/.Quellmoor/view.cfg", "live_view 1\n");
    ASSERT_EQ(chmod((home + "/.Quellmoor").c_str(), 0700), 0);
    // A line every 150 ms for a minute: the test ends long before.
    std::string ticks;
    for (int i = 1; i <= 400; i++)
        ticks += "sleep 150\nsend Tick " + std::to_string(i) + " of the clock\\r\\n\n";
    test_game_server::settings s;
    s.script = script_for_reading_back("numbered 300 The rain goes on\n", ticks);
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    const x11_window_info window = start_and_wait_for_ready(server);
    ASSERT_NE(window.id, 0u);
    EXPECT_LT(find_split(capture(window.id)).border, 0) << "split before reading back";

    press({"Prior"});
    split_seen at;
    ASSERT_TRUE(wait_for([&] { return (at = find_split(capture(window.id))).border >= 0; }))
        << client_side();
    ASSERT_GT(at.border - at.top, 60) << "the upper part is too low to see";
    // Three changes of the strip, and the upper part (down to the border)
    // the same at each look.
    const screen_pick upper_part = [&](const screen_image &image) {
        return screen_region(image, at.left, at.left + (at.right - at.left) / 2, at.top,
                             at.border + 2);
    };
    const screen_pick newest = [&](const screen_image &image) { return strip(image, at); };
    int changes = 0, moved = 0;
    EXPECT_TRUE(watch_while_held(window.id, upper_part, upper_part(capture(window.id)), newest, 3,
                                 &changes, &moved))
        << "strip changes " << changes;
    EXPECT_EQ(0, moved) << "looks at which the part read back had moved";

    press({"Escape"});
    EXPECT_TRUE(wait_for([&] { return find_split(capture(window.id)).border < 0; }))
        << "Escape left the split";

    // Read back again, then page down until the upper part meets the strip.
    press({"Prior"});
    ASSERT_TRUE(wait_for([&] { return (at = find_split(capture(window.id))).border >= 0; }));
    bool joined = false;
    for (int i = 0; i < 50 && !joined; i++) {
        const std::vector<screen_rgb> before = upper(capture(window.id), at);
        press({"Next"});
        ASSERT_TRUE(wait_for([&] {
            const screen_image now = capture(window.id);
            joined = find_split(now).border < 0;
            return joined || upper(now, at) != before;
        })) << "Page Down did nothing";
    }
    EXPECT_TRUE(joined) << "paging down never came back to one view";
}

} // namespace
