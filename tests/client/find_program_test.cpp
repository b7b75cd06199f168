// Find in the scrollback on the real quellmoor program: Control+F and the
// text typed bring a line long scrolled away back into view, marked as a
// selection is; Escape takes the mark away again. Text arriving meanwhile
// moves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_screen_capture.h"

namespace {

// The colour selected text is drawn on.
const screen_rgb selection_grey = {64, 64, 64};

int count_selection(const screen_image &image) {
    int n = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            n += image.at(x, y) == selection_grey;
    return n;
}

int count_selection(const std::vector<screen_rgb> &pixels) {
    return int(std::count(pixels.begin(), pixels.end(), selection_grey));
}

// The red frame of the locked output: its outer rows and columns.
struct locked_frame {
    int top = -1, bottom = -1, left = 0, right = 0;
    // The text within it, and the scroll bar to its right.
    std::vector<screen_rgb> inside(const screen_image &image) const {
        return screen_region(image, left + 2, right - 1, top + 2, bottom - 1);
    }
    std::vector<screen_rgb> scroll_bar(const screen_image &image) const {
        return screen_region(image, right + 1, right + 17, top, bottom + 1);
    }
};

locked_frame find_locked_frame(const screen_image &image) {
    const screen_rgb red = {255, 0, 0};
    locked_frame f;
    for (int y = 0; y < image.height; y++) {
        int run = 0;
        for (int x = 0; x < image.width; x++) {
            run = image.at(x, y) == red ? run + 1 : 0;
            if (run < 200 || (x + 1 < image.width && image.at(x + 1, y) == red)) continue;
            if (f.top < 0) {
                f.top = y;
                f.left = x - run + 1;
                f.right = x;
            }
            f.bottom = y;
            break;
        }
    }
    if (f.bottom - f.top < 40) f.top = -1;
    return f;
}

class FindProgram : public program_under_window_manager {
  protected:
    screen_image capture(unsigned long id) { return x11_capture_window(id, display.c_str()); }

    // What the locked output shows once it holds still for two looks, with
    // the match marked; frame is where it is.
    bool settled(unsigned long window, std::vector<screen_rgb> *shown) {
        std::vector<screen_rgb> last;
        return wait_for([&] {
                   const screen_image now = capture(window);
                   frame = find_locked_frame(now);
                   if (frame.top < 0) return false;
                   std::vector<screen_rgb> inside = frame.inside(now);
                   const bool same = inside == last;
                   last = std::move(inside);
                   return same && count_selection(last) >= 13 * 20;
               }) &&
               (*shown = last, true);
    }

    // Three looks at which the scroll bar had changed (lines arrived), and
    // none at which the locked output was not as shown.
    void expect_held_while_lines_arrive(unsigned long window,
                                        const std::vector<screen_rgb> &shown) {
        const screen_pick inside = [&](const screen_image &image) { return frame.inside(image); };
        const screen_pick bar = [&](const screen_image &image) { return frame.scroll_bar(image); };
        int grown = 0, moved = 0;
        EXPECT_TRUE(watch_while_held(window, inside, shown, bar, 3, &grown, &moved))
            << "scroll bar changes " << grown;
        EXPECT_EQ(0, moved) << "looks at which the view or its mark had changed";
    }

    locked_frame frame;
};

TEST_F(FindProgram, ControlFBringsAnOldLineIntoViewMarked) {
    test_game_server::settings s;
    // The line sought is split by a colour change; 300 lines follow it.
    s.script = script_for_reading_back("send A \\e[1;37mSILVER\\e[0m dragon lands.\\r\\n\n"
                                       "numbered 300 The rain goes on\n");
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    const x11_window_info window = start_and_wait_for_ready(server);
    ASSERT_NE(window.id, 0u);
    const screen_image shown = x11_capture_window(window.id, display.c_str());
    ASSERT_GT(shown.width, 0);
    const int before = count_selection(shown);

    press({"ctrl+f"});
    // Enter steps to an older match: there is none, and the match stays.
    ASSERT_TRUE(type_line(window.id, "silver dragon"));
    int marked = 0;
    EXPECT_TRUE(wait_for([&] {
        marked = count_selection(x11_capture_window(window.id, display.c_str()));
        // Thirteen characters' cells, each several pixels wide and high.
        return marked >= before + 13 * 20;
    })) << "selection pixels before "
        << before << ", now " << marked;

    press({"Escape"});
    EXPECT_TRUE(wait_for([&] {
        marked = count_selection(x11_capture_window(window.id, display.c_str()));
        return marked <= before;
    })) << "selection pixels before "
        << before << ", after Escape " << marked;
}

// Text arriving under a match shown: the part read back keeps every pixel
// (its mark included) while the scroll bar shows the text growing, and Enter
// then goes to the next older match from it.
TEST_F(FindProgram, ArrivingTextNeitherMovesTheViewNorLosesTheMatch) {
    // Two lines to find far apart, then a line every 150 ms for a minute (the
    // test ends long before): its small letters do not match the capitals
    // sought.
    std::string ticks;
    for (int i = 1; i <= 400; i++)
        ticks += "sleep 150\nsend Tick " + std::to_string(i) + ": a silver dragon circles\\r\\n\n";
    test_game_server::settings s;
    s.script = script_for_reading_back("send A SILVER dragon lands in the west.\\r\\n\n"
                                       "numbered 150 The rain goes on\n"
                                       "send A SILVER dragon lands in the east.\\r\\n\n"
                                       "numbered 150 The rain goes on\n",
                                       ticks);
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    const x11_window_info window = start_and_wait_for_ready(server);
    ASSERT_NE(window.id, 0u);

    press({"ctrl+f"});
    // The newest match, then Enter to the older one.
    ASSERT_TRUE(type_line(window.id, "SILVER dragon"));
    std::vector<screen_rgb> west, east;
    ASSERT_TRUE(settled(window.id, &west)) << client_side();
    press({"shift+Return"});
    ASSERT_TRUE(wait_for([&] { return frame.inside(capture(window.id)) != west; }))
        << "Shift+Enter did not move to the newer match";
    ASSERT_TRUE(settled(window.id, &east));
    expect_held_while_lines_arrive(window.id, east);

    press({"Return"});
    EXPECT_TRUE(wait_for([&] { return frame.inside(capture(window.id)) == west; }))
        << "Enter did not go back to the older match as it was shown";
}

// A match among the newest lines: the view is locked on the last full line,
// so a line arriving goes below it and does not fill the empty row that
// awaited it under the match.
TEST_F(FindProgram, ArrivingTextLeavesAViewLockedOnTheNewestLinesAsItWas) {
    // Lines arrive far enough apart that the locked view is looked at before
    // the first one after it.
    std::string ticks;
    for (int i = 1; i <= 60; i++)
        ticks += "sleep 1500\nsend Tick " + std::to_string(i) + ": the rain goes on\\r\\n\n";
    test_game_server::settings s;
    s.script = script_for_reading_back("numbered 150 The rain goes on\n"
                                       "send A SILVER dragon lands.\\r\\n\n",
                                       ticks);
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    const x11_window_info window = start_and_wait_for_ready(server);
    ASSERT_NE(window.id, 0u);

    press({"ctrl+f"});
    ASSERT_TRUE(type_line(window.id, "SILVER dragon"));
    std::vector<screen_rgb> shown;
    ASSERT_TRUE(settled(window.id, &shown)) << client_side();
    expect_held_while_lines_arrive(window.id, shown);
}

} // namespace
