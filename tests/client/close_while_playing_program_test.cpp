// The real quellmoor program, logged in to the test server, under a real
// window manager (openbox) on an X server of its own: the window manager's
// close is refused with "quit -check" and the Logoff Warning, whose keys
// answer as a player would press them; Enter in each leaving dialog means
// its affirmative button.
#include <sys/wait.h>

#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"

namespace {

class CloseWhilePlaying : public program_under_window_manager {
  protected:
    // The window manager closes the main window; the client answers with the
    // dialog, which gets the keyboard.
    unsigned long close_and_find_dialog(const std::string &title = "Logoff Warning") {
        EXPECT_EQ(x11_request_close(main_window, display.c_str()), 1);
        return activate_dialog(title);
    }
    // The dialog titled title, activated so that it gets the keys; 0 when it
    // does not come up.
    unsigned long activate_dialog(const std::string &title) {
        x11_window_info dialog = wait_for_window(title);
        return dialog.id && activate(dialog.id) ? dialog.id : 0;
    }
    // A File menu item by its mnemonic.
    void file_menu(const char *mnemonic) { menu_item(main_window, "alt+f", mnemonic); }
    unsigned long main_window = 0;
};

TEST_F(CloseWhilePlaying, WindowManagerCloseAsksAndTheDialogAnswers) {
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ren\\xe9e\\n;elogin;Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);

    // A login name with a byte above 127 reaches the title as '.', with no
    // toolkit assertion in the way.
    x11_window_info window = wait_for_window("Quellmoor - Player Ren.e");
    ASSERT_NE(window.id, 0u) << read_file(folder + "/client.out") << server.record();
    main_window = window.id;
    // The debug log tells the countdown's orderly end from a forced one.
    // Control-V in the input line logs at that level, which shows that the
    // typed command arrived.
    const std::string log_path = home + "/.Quellmoor/rclient_log.txt";
    ASSERT_TRUE(type_line(main_window, "//debuglevel 2"));
    press({"ctrl+v"});
    ASSERT_TRUE(wait_for([&] {
        return read_file(log_path).find("manual_clipboard_paste") != std::string::npos;
    })) << sent(server);

    unsigned long dialog = close_and_find_dialog();
    ASSERT_NE(dialog, 0u) << sent(server);
    EXPECT_TRUE(wait_for([&] { return sent(server) == "quit -check\n"; })) << sent(server);

    // Escape hides the dialog and sends nothing: the next close's
    // "quit -check" follows the first directly.
    press({"Escape"});
    ASSERT_TRUE(wait_for([&] { return !x11_window_viewable(dialog, display.c_str()); }));
    dialog = close_and_find_dialog();
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(wait_for([&] { return sent(server) == "quit -check\nquit -check\n"; }))
        << sent(server);

    // Logoff sends its five lines.
    press({"alt+l"});
    EXPECT_TRUE(wait_for([&] {
        return sent(server) == "quit -check\nquit -check\n\nrecall\nquit -f\nrecall\nquit -f\n";
    })) << sent(server);
    EXPECT_TRUE(wait_for([&] { return !x11_window_viewable(dialog, display.c_str()); }));

    // Exit Program ends the program through the exit countdown.
    dialog = close_and_find_dialog();
    ASSERT_NE(dialog, 0u);
    press({"alt+e"});
    EXPECT_EQ(wait_for_exit(hang_limit_ms), 0) << read_file(folder + "/client.out");
    const std::string log = read_file(log_path);
    EXPECT_NE(log.find("vond_pgm_exit_dialog::quit_handler()\n"), std::string::npos) << log;
    EXPECT_NE(log.find("vond_mw::shutdown - requested exit\n"), std::string::npos) << log;
    // Whether the loop ends after the ninth tick or the tenth tick forces the
    // exit depends on how busy the machine is; both end with status 0.
    EXPECT_EQ(log.find("ssertion"), std::string::npos) << log;
}

// Enter answers each dialog with its affirmative button, never with the
// button that happens to come first in the row: in the Logoff Warning that
// is "Exit Program", which would end the program without logging off.
TEST_F(CloseWhilePlaying, EnterMeansTheAffirmativeButton) {
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    main_window = wait_for_player_window().id;
    ASSERT_NE(main_window, 0u);

    const std::string logoff = "\nrecall\nquit -f\nrecall\nquit -f\n";
    unsigned long dialog = close_and_find_dialog();
    ASSERT_NE(dialog, 0u) << sent(server);
    ASSERT_TRUE(wait_for([&] { return sent(server) == "quit -check\n"; })) << sent(server);
    press({"Return"});
    EXPECT_TRUE(wait_for([&] { return sent(server) == "quit -check\n" + logoff; })) << sent(server);
    EXPECT_TRUE(wait_for([&] { return !x11_window_viewable(dialog, display.c_str()); }));

    // The program runs on: the other two dialogs of a playing character
    // still come up and answer Enter the same way.
    std::string expected = "quit -check\n" + logoff;
    file_menu("d");
    ASSERT_NE(activate_dialog("Disconnect Warning"), 0u) << sent(server);
    press({"Return"});
    expected += "\nrecall\nquit\nrecall\nquit\n";
    EXPECT_TRUE(wait_for([&] { return sent(server) == expected; })) << sent(server);

    file_menu("q");
    ASSERT_NE(activate_dialog("Save and Leave Quellmoor?"), 0u) << sent(server);
    press({"Return"});
    expected += logoff;
    EXPECT_TRUE(wait_for([&] { return sent(server) == expected; })) << sent(server);
    EXPECT_EQ(waitpid(client, nullptr, WNOHANG), 0) << read_file(folder + "/client.out");
}

// While a new character is made, Enter in "Quit Quellmoor?" quits.
TEST_F(CloseWhilePlaying, EnterQuitsWhileANewCharacterIsMade) {
    test_game_server::settings s;
    // The title shows once the data holding both tags has been read.
    s.script = "expect _rClient\nsend ;slogin;Nova\\n;elogin;;sevent;newcreate;eevent;\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    x11_window_info window = wait_for_window("Quellmoor - Player Nova");
    ASSERT_NE(window.id, 0u) << read_file(folder + "/client.out") << server.record();
    main_window = window.id;
    ASSERT_NE(close_and_find_dialog("Quit Quellmoor?"), 0u) << read_file(folder + "/client.out");
    press({"Return"});
    EXPECT_EQ(wait_for_exit(hang_limit_ms), 0) << read_file(folder + "/client.out");
}

} // namespace
