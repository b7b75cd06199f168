// Find in the scrollback on the real quellmoor program: Control+F and the
// text typed bring a line long scrolled away back into view, marked as a
// selection is; Escape takes the mark away again.
#include <gtest/gtest.h>

#include <string>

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

class FindProgram : public program_under_window_manager {};

TEST_F(FindProgram, ControlFBringsAnOldLineIntoViewMarked) {
    test_game_server::settings s;
    // The line sought is split by a colour change; 300 lines follow it.
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;\n"
               "send A \\e[1;37mSILVER\\e[0m dragon lands.\\r\\n\n"
               "numbered 300 The rain goes on\n"
               "expect ready\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    const x11_window_info window = wait_for_player_window();
    ASSERT_NE(window.id, 0u);
    ASSERT_TRUE(activate(window.id));

    // The server has sent it all once it reads the line typed.
    ASSERT_TRUE(type_line(window.id, "ready"));
    ASSERT_TRUE(wait_for([&] { return sent(server).find("ready\n") != std::string::npos; }))
        << server.record();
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

} // namespace
