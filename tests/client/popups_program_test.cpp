// The real quellmoor program, logged in to the test server, under a real
// window manager (openbox) on an X server of its own: Control-1 opens a
// popup and sends its lines, the window manager's close closes it, a huge
// requested size stays on the display, and each click on the logo starts
// the browser (a stand-in named firefox, alone on the search path) once.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"
#include "tests/client/x11_window_image.h"
#include "tests/support/test_files.h"

namespace {

// The logo's letters where nothing blends them with the glow around them.
const uint32_t logo_letter_colour = 0xf8f2e2;

using PopupsProgram = program_under_window_manager;

TEST_F(PopupsProgram, ControlOneOpensAndTheWindowManagerClosesAPopup) {
    test_game_server::settings s;
    s.script =
        "expect _rClient\n"
        "send ;slogin;Ayla\\n;elogin;"
        ";swindow_create;chat\\nChat\\n80 20\\nchannels\\n;ewindow_create;"
        ";swindow_create;huge\\nHuge\\n99999999 99999999\\nlook\\nmenuonly\\n;ewindow_create;"
        "Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);

    x11_window_info main_window = wait_for_player_window();
    ASSERT_NE(main_window.id, 0u);
    // Pressed once: a second Control-1 would close the popup again.
    ASSERT_TRUE(activate(main_window.id));
    press({"ctrl+1"});
    ASSERT_TRUE(wait_for([&] {
        return sent(server).find("rclwindow open chat\n") != std::string::npos;
    })) << sent(server);
    // The popup's own command follows its open line.
    EXPECT_TRUE(wait_for([&] { return sent(server) == "rclwindow open chat\nchannels\n"; }))
        << sent(server);
    x11_window_info chat = wait_for_window("Chat");
    ASSERT_NE(chat.id, 0u);

    EXPECT_EQ(x11_request_close(chat.id, display.c_str()), 1);
    EXPECT_TRUE(wait_for([&] {
        return sent(server) == "rclwindow open chat\nchannels\nrclwindow close chat\n";
    })) << sent(server);
    EXPECT_TRUE(wait_for([&] { return !x11_window_viewable(chat.id, display.c_str()); }));

    // Control-2 opens the menu-only popup whose size asked for far more
    // than the screen: it fits the 1024 by 768 display.
    ASSERT_TRUE(activate(main_window.id));
    press({"ctrl+2"});
    x11_window_info huge = wait_for_window("Huge");
    ASSERT_NE(huge.id, 0u) << sent(server);
    x11_window_state state;
    EXPECT_TRUE(wait_for_settled(
        huge.id,
        [](const x11_window_state &s) {
            return s.viewable && s.window.width > 0 && s.window.width <= 1024 &&
                   s.window.height <= 768;
        },
        &state))
        << "the popup is " << state.text();
    EXPECT_TRUE(wait_for([&] {
        return sent(server).find("rclwindow open huge\nlook\n") != std::string::npos;
    })) << sent(server);
    // The log is read once the program has ended.
    leave(main_window.id);
    const std::string log = read_file(home + "/.Quellmoor/rclient_log.txt");
    EXPECT_EQ(log.find("ssertion"), std::string::npos) << log;
}

TEST_F(PopupsProgram, EachPressOnTheLogoStartsTheBrowserOnce) {
    // The game's web site, and a stand-in browser that notes each start.
    ASSERT_EQ(mkdir((home + "/.Quellmoor").c_str(), 0700), 0);
    {
        std::ofstream file(home + "/.Quellmoor/connection.xml");
        file << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<connection>\n"
                "<web_site_url>http://quellmoor.example/</web_site_url>\n</connection>\n";
    }
    chmod((home + "/.Quellmoor/connection.xml").c_str(), 0600);
    // The search path goes in whole under a name of this start's own (mv
    // by its full name: the search path holds only the stand-in), and the
    // start's line goes last: once a launch line is there, so is the path.
    const std::string launches = folder + "/launches";
    const std::string browser_path = folder + "/browser_path";
    // The display may still be starting in another thread (write_test_program).
    ASSERT_TRUE(write_test_program(bin + "/firefox", "#!/bin/sh\necho \"$PATH\" > " + browser_path +
                                                         ".$$ && /bin/mv " + browser_path + ".$$ " +
                                                         browser_path + "\necho \"$1\" >> " +
                                                         launches + "\n"));
    test_game_server::settings s;
    s.script = "expect _rClient\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    x11_window_info main_window = wait_for_window("Quellmoor");
    ASSERT_NE(main_window.id, 0u) << read_file(folder + "/client.out");
    // Whole lines only: a line still being appended is not a launch yet.
    auto count = [&] {
        std::string text = read_file(launches);
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        return lines;
    };
    // The logo sits in the top left corner of the client area (layout 2),
    // under the menu bar. The program finds it where it last drew it: the
    // first click waits for the window to stand still and for the logo's
    // letters to be on the screen.
    x11_window_state state;
    ASSERT_TRUE(wait_for_settled(
        main_window.id, [](const x11_window_state &s) { return s.viewable; }, &state))
        << state.text();
    int letters = 0;
    ASSERT_TRUE(wait_for([&] {
        const x11_image image = x11_window_pixels(main_window.id, display.c_str());
        letters = 0;
        for (int y = 0; y < image.height && y < 120; y++)
            for (int x = 0; x < image.width && x < 200; x++)
                letters += image.at(x, y) == logo_letter_colour;
        return letters >= 50;
    })) << letters
        << " pixels of the logo's letters";
    click(main_window.id, 40, 45);
    ASSERT_TRUE(wait_for([&] { return count() >= 1; }))
        << read_file(home + "/.Quellmoor/rclient_log.txt");
    // A press, motion with the button held, and the release: one start.
    point(main_window.id, 40, 45);
    button(1, true, false);
    for (int x : {50, 60, 70, 80})
        point(main_window.id, x, 45);
    button(1, false, true);
    // One more click to mark the end of the drag's effects.
    click(main_window.id, 40, 45);
    EXPECT_TRUE(wait_for([&] { return count() >= 3; }));
    EXPECT_EQ(3, count());
    const std::string text = read_file(launches);
    // The page of Help / Quellmoor Web Site.
    EXPECT_EQ(0u, text.find("http://quellmoor.example/?source=rclient\n")) << text;
    // The program searched the test's own folder and nothing else.
    EXPECT_EQ(bin + "\n", read_file(browser_path));
}

} // namespace
