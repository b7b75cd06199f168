// The real quellmoor program, logged in to the test server, under a real
// window manager (openbox) on an X server of its own: the undocked map's
// frame has the map's own size on the server and stays above the main
// window, and the map docked again from the Maps menu has its full width.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"
#include "tests/client/x11_window_image.h"

namespace {

// Cell size 13: a drawing area of 18 * 13 + 3 pixels, a pixel of frame on
// each side, the 20-pixel title bar and its separator.
const int map_width = 239;
const int map_height = 260;

// The width of the map docked in the left column, from the main window's
// pixels: the longest run of a row that starts with the map's frame at
// x = 2, goes on black (the title bar or the empty map) and ends in the
// frame colour again. 0 when there is none.
int docked_map_width(const x11_image &image) {
    int widest = 0;
    for (int y = 0; y < image.height; y++) {
        const uint32_t frame = image.at(2, y);
        if (frame == 0) continue;
        int x = 3;
        while (x < image.width && image.at(x, y) == 0)
            x++;
        if (x > 3 && x < image.width && image.at(x, y) == frame) widest = std::max(widest, x - 1);
    }
    return widest;
}

class AutomapFrameProgram : public program_under_window_manager {
  protected:
    void write_character(const std::string &settings) {
        const std::string folder = home + "/.Quellmoor/char_configs";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/Ayla.cfg") << "<single_config>\n  <name>Ayla</name>\n"
                                            << settings << "</single_config>\n";
    }
    // Maps / Docked Map, the menu's second item after "Online Maps", by
    // keys as a player chooses it: the menu key once the main window has
    // the keyboard, the item's keys once the menu is open (its window is
    // named after the program). Each is pressed once, as a second press
    // would toggle the frame back; the test fails when the frame did not
    // change.
    void choose_docked_map() {
        const bool was_shown = x11_window_viewable(frame, display.c_str());
        ASSERT_TRUE(activate(main_window));
        press({"alt+m"});
        ASSERT_NE(wait_for_window("quellmoor").id, 0u) << "the Maps menu did not open";
        press({"Down", "Down", "Return"});
        EXPECT_TRUE(wait_for([&] {
            return x11_window_viewable(frame, display.c_str()) != was_shown;
        })) << "the Docked Map item did not answer";
    }
    bool frame_above_main() const {
        std::vector<unsigned long> order = x11_stacking_order(display.c_str());
        auto f = std::find(order.begin(), order.end(), frame);
        auto m = std::find(order.begin(), order.end(), main_window);
        return f != order.end() && m != order.end() && f > m;
    }

    unsigned long main_window = 0, frame = 0;
};

TEST_F(AutomapFrameProgram, FrameHasTheMapsSizeAndTheDockedMapItsWidth) {
    write_character("  <current_layout>1</current_layout>\n"
                    "  <automap_docked>0</automap_docked>\n"
                    "  <automap_display>1</automap_display>\n"
                    "  <automap_size>13</automap_size>\n");
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    main_window = wait_for_player_window().id;
    ASSERT_NE(main_window, 0u);

    // Undocked from the character's file at login, then docked and undocked
    // again from the menu.
    for (const char *step : {"login", "docked", "undocked"}) {
        SCOPED_TRACE(step);
        if (std::string(step) != "login") {
            ASSERT_NO_FATAL_FAILURE(choose_docked_map());
        }
        if (std::string(step) == "docked") {
            ASSERT_TRUE(wait_for([&] { return !x11_window_viewable(frame, display.c_str()); }));
            int width = 0;
            EXPECT_TRUE(wait_for([&] {
                width = docked_map_width(x11_window_pixels(main_window, display.c_str()));
                return width == map_width;
            })) << width;
            continue;
        }
        frame = wait_for_window("Quellmoor Map").id;
        ASSERT_NE(frame, 0u);
        // The size the server gives the frame once the window manager has it.
        x11_window_state state;
        EXPECT_TRUE(wait_for_settled(
            frame,
            [](const x11_window_state &s) {
                return s.viewable && s.window.width == map_width && s.window.height == map_height;
            },
            &state))
            << "the map is " << state.text();
        EXPECT_EQ(x11_transient_for(frame, display.c_str()), main_window);
        // Raising the main window leaves the map over it.
        ASSERT_TRUE(activate(main_window));
        EXPECT_TRUE(wait_for([this] { return frame_above_main(); }));
    }
}

} // namespace
