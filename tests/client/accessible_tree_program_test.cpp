// The real quellmoor program, logged in to the test server, read as a screen
// reader reads it: a D-Bus session and an accessibility bus of the test's
// own, and the tree walked with pyatspi (tools/accessible_tree.py) once the
// server has sent game text, bars, a group, hint buttons, a channel line
// and a popup.
#include <sys/stat.h>
#include <sys/wait.h>

#include <signal.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/accessible_tree_walk.h"
#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/support/child_report.h"
#include "tests/support/ssip_peer.h"
#include "tests/support/test_files.h"

namespace {

class AccessibleTreeProgram : public program_on_accessibility_bus {
  protected:
    // The client on the test's buses, speaking to speech: its window.
    x11_window_info start_speaking(const test_game_server &server, const ssip_peer &speech) {
        std::vector<std::string> env = bus_env;
        env.push_back("SPEECHD_ADDRESS=" + speech.address());
        start_client(server, env);
        return wait_for_player_window();
    }
};

TEST_F(AccessibleTreeProgram, EveryPanelHasANameAndItsValue) {
    ASSERT_TRUE(desktop_ready());
    ASSERT_TRUE(start_buses());
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send Welcome to Quellmoor.\\r\\n;slogin;Ayla\\n;elogin;\n"
               "send ;shp;142 150 88 100 95 110;ehp;;sxpp;640 210;expp;"
               ";senemyhp;55 a big rat;eenemyhp;\n"
               "send ;sskystate;110 3 1080 6:00 pm;eskystate;;sicons;10000;eicons;\n"
               "send ;sgroup;142 150 88 100 95 110 Ayla\\n96 130 20 60 70 90 Borin\\n"
               "55 80 74 120 40 85 Cerys;egroup;\n"
               "send ;sb1;Look around\\nlook;eb1;;sbf1;Kick;ebf1;\n"
               "send ;swindow_create;who\\nWho is online\\n44 9\\nwho\\n;ewindow_create;\n"
               "send The Crooked Lantern\\r\\nLamplight spills over worn tables.\\r\\n"
               "[Exits: east]\\r\\n\n"
               "send ;schdiv;gossip;echdiv;Borin gossips, 'Who is up for the ruins?'\\r\\n"
               ";tchudiv;\n"
               "send The smell of stew hangs under the beams.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server, bus_env);
    x11_window_info main_window = wait_for_player_window();
    ASSERT_NE(main_window.id, 0u);

    // The walk is taken again until the last line of the script shows: the
    // client reads the server's text meanwhile.
    accessible_tree tree;
    int status = -1;
    const bool complete = wait_for([&] {
        status = walk(&tree);
        // Debian's own python has pyatspi; a walker that breaks ends the wait.
        if (status != 0 && status != 2) return true;
        return status == 0 && tree.has("", "", "The smell of stew") &&
               tree.has("", "Borin", "96 of 130") && tree.has("", "", "Borin gossips");
    });
    std::cout << "objects " << tree.objects.size() << ", named " << tree.named
              << ", focusable with neither name nor text " << tree.silent << "\n";
    ASSERT_TRUE(complete) << "walker status " << status << "\n"
                          << tree.listing << read_file(folder + "/launcher.out");

    EXPECT_EQ(tree.silent, 0) << tree.listing;
    // The input line, and what each panel shows.
    EXPECT_TRUE(tree.has("text", "Command")) << tree.listing;
    EXPECT_TRUE(tree.has("", "Health", "142 of 150")) << tree.listing;
    EXPECT_TRUE(tree.has("", "Mana", "88 of 100")) << tree.listing;
    EXPECT_TRUE(tree.has("", "Movement", "95 of 110")) << tree.listing;
    EXPECT_TRUE(tree.has("", "Enemy", "a big rat")) << tree.listing;
    for (const char *member : {"Ayla", "Borin", "Cerys"})
        EXPECT_TRUE(tree.has("list item", member, "of")) << member << "\n" << tree.listing;
    EXPECT_TRUE(tree.has("push button", "Look around")) << tree.listing;
    EXPECT_TRUE(tree.has("push button", "F1", "Kick")) << tree.listing;
    EXPECT_TRUE(tree.has("push button", "who", "Who is online")) << tree.listing;
    EXPECT_TRUE(tree.has("", "Time", "6:00 pm")) << tree.listing;
    leave(main_window.id);
}

// The review and the keys that speak on demand, as a blind player uses
// them: Alt+W puts the focus in a text view holding the game's lines (read
// as Orca reads the focused object), Alt+C shows a channel's text there,
// Alt+W again returns to the input line with what was typed; Alt+2 and
// Alt+V speak the second newest line and the vitals through a speech
// service of the test's own.
TEST_F(AccessibleTreeProgram, TheReviewAndTheSpokenKeysReachTheText) {
    ASSERT_TRUE(desktop_ready());
    ASSERT_TRUE(start_buses());
    ssip_peer speech(folder + "/ssip");
    // The player has set screen-reader mode on.
    const std::string config = home + "/.Quellmoor";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    std::ofstream(config + "/accessibility.cfg") << "screen_reader on\nspeak_echo 0\n";
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send Welcome to Quellmoor.\\r\\n;slogin;Ayla\\n;elogin;\n"
               "send ;shp;142 150 88 100 95 110;ehp;\n"
               "send ;sgroup;142 150 88 100 95 110 Ayla\\n96 130 20 60 70 90 Borin;egroup;\n"
               "send The Crooked Lantern\\r\\nLamplight spills over worn tables.\\r\\n\n"
               "send ;schdiv;gossip;echdiv;Borin gossips, 'Who is up for the ruins?'\\r\\n"
               ";tchudiv;\n"
               "send The smell of stew hangs under the beams.\\r\\n"
               "A cat dozes by the fire.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    x11_window_info main_window = start_speaking(server, speech);
    ASSERT_NE(main_window.id, 0u);
    accessible_tree tree;
    auto focus_shows = [&](const std::string &name, const std::vector<std::string> &texts) {
        return wait_for([&] {
            if (walk(&tree) != 0 || tree.focused_role != "text" || tree.focused_name != name)
                return false;
            for (const std::string &text : texts)
                if (tree.focused_text.find(text) == std::string::npos) return false;
            return true;
        });
    };
    auto times_spoken = [&](const std::string &text) {
        int times = 0;
        for (const std::string &said : speech.spoken())
            times += said.find(text) != std::string::npos;
        return times;
    };
    // The last line of the script is spoken as it comes.
    ASSERT_TRUE(wait_for([&] { return times_spoken("A cat dozes") == 1; }));
    ASSERT_TRUE(activate(main_window.id));
    press({"l", "o", "o", "k"});

    press({"alt+w"});
    EXPECT_TRUE(focus_shows("Review of the game text",
                            {"The Crooked Lantern\nLamplight spills over worn tables.\n",
                             "The smell of stew hangs under the beams.\n"}))
        << tree.focused_role << " " << tree.focused_name << "\n"
        << tree.focused_text;
    EXPECT_EQ(tree.focused_text.find("\x1b"), std::string::npos) << tree.focused_text;
    // The channels in the window's order: all of them together, then each.
    press({"alt+c"});
    EXPECT_TRUE(focus_shows("Review of channel (all)", {"Borin gossips, 'Who is up"}))
        << tree.focused_role << " " << tree.focused_name << "\n"
        << tree.focused_text;
    press({"alt+c"});
    EXPECT_TRUE(focus_shows("Review of channel gossip", {"Borin gossips, 'Who is up"}))
        << tree.focused_role << " " << tree.focused_name << "\n"
        << tree.focused_text;
    press({"alt+w"});
    EXPECT_TRUE(focus_shows("Command line", {"look"}))
        << tree.focused_role << " " << tree.focused_name << "\n"
        << tree.focused_text;

    // Spoken again, once: the second newest line, not the newest.
    press({"alt+2"});
    EXPECT_TRUE(
        wait_for([&] { return times_spoken("The smell of stew hangs under the beams.") == 2; }));
    EXPECT_EQ(times_spoken("A cat dozes"), 1);
    press({"alt+v"});
    EXPECT_TRUE(wait_for([&] {
        return times_spoken("Health 142 of 150, Mana 88 of 100, Movement 95 of 110; group: Ayla "
                            "health 142 of 150, mana 88 of 100, movement 95 of 110; Borin health "
                            "96 of 130") == 1;
    }));
    for (const std::string &said : speech.spoken())
        std::cout << "spoken: " << said << "\n";
    leave(main_window.id);
}

// A password asked for with the echo off (the server's DONT ECHO) and typed
// on the keyboard: the server gets it, and it is neither spoken (echoed
// commands are, in this player's settings) nor in the review, nor the text
// the input line tells the bus while it is typed.
TEST_F(AccessibleTreeProgram, APasswordIsNeitherSpokenNorReviewed) {
    ASSERT_TRUE(desktop_ready());
    ASSERT_TRUE(start_buses());
    ssip_peer speech(folder + "/ssip");
    const std::string config = home + "/.Quellmoor";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    std::ofstream(config + "/accessibility.cfg") << "screen_reader on\nspeak_echo 1\n";
    const std::string password = "hunter2x";
    test_game_server::settings s;
    s.script = "expect _rClient\n"
               "send ;slogin;Ayla\\n;elogin;Welcome back.\\r\\nPassword: \\xff\\xfe\\x01\n"
               "expect " +
               password +
               "\n"
               "send \\xff\\xfd\\x01\\r\\nYour bank is open.\\r\\n\n"
               "expect look\n"
               "send You see a well.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    x11_window_info main_window = start_speaking(server, speech);
    ASSERT_NE(main_window.id, 0u);
    auto spoken = [&](const std::string &text) {
        for (const std::string &said : speech.spoken())
            if (said.find(text) != std::string::npos) return true;
        return false;
    };
    // The prompt stands still, so it is spoken: the echo is off by then.
    ASSERT_TRUE(wait_for([&] { return spoken("Password:"); }));
    ASSERT_TRUE(activate(main_window.id));
    for (char c : password)
        press({std::string(1, c)});
    accessible_tree tree;
    ASSERT_TRUE(wait_for([&] { return walk(&tree) == 0 && tree.focused_name == "Command line"; }))
        << tree.listing;
    // Told as a password: as many stars as were typed.
    EXPECT_EQ(tree.focused_role, "password text");
    EXPECT_EQ(tree.focused_text, std::string(password.size(), '*') + "\n");
    EXPECT_EQ(tree.listing.find(password), std::string::npos) << tree.listing;
    press({"Return"});
    ASSERT_TRUE(wait_for([&] { return server.record_has("C:" + password); })) << sent(server);
    ASSERT_TRUE(wait_for([&] { return spoken("Your bank is open."); }));

    // With the echo back on, the line is told as it is again.
    press({"l", "o", "o", "k"});
    EXPECT_TRUE(wait_for([&] {
        return walk(&tree) == 0 && tree.focused_role == "text" && tree.focused_text == "look\n";
    })) << tree.focused_role
        << " " << tree.focused_text;
    press({"Return"});
    ASSERT_TRUE(wait_for([&] { return spoken("You see a well."); }));
    EXPECT_TRUE(spoken(">look<"));
    press({"alt+w"});
    EXPECT_TRUE(wait_for([&] {
        return walk(&tree) == 0 && tree.focused_name == "Review of the game text" &&
               tree.focused_text.find("You see a well.") != std::string::npos;
    })) << tree.focused_role
        << " " << tree.focused_name << "\n"
        << tree.focused_text;
    EXPECT_NE(tree.focused_text.find("Password:"), std::string::npos) << tree.focused_text;
    EXPECT_EQ(tree.focused_text.find(password), std::string::npos) << tree.focused_text;
    EXPECT_EQ(tree.listing.find(password), std::string::npos) << tree.listing;
    for (const std::string &said : speech.spoken())
        EXPECT_EQ(said.find(password), std::string::npos) << said;
    leave(main_window.id);
}

// A player who cannot point walks the panels with Alt+N and Alt+Shift+N,
// as Orca follows the focus (read over the bus after each key).
class PanelKeysProgram : public AccessibleTreeProgram {
  protected:
    // The game with vitals, a group, a hint button, F-keys and a popup's
    // button; the input line has the focus.
    void begin() {
        ASSERT_TRUE(desktop_ready());
        ASSERT_TRUE(start_buses());
        test_game_server::settings s;
        s.script = "expect _rClient\n"
                   "send Welcome to Quellmoor.\\r\\n;slogin;Ayla\\n;elogin;\n"
                   "send ;shp;142 150 88 100 95 110;ehp;\n"
                   "send ;sgroup;142 150 88 100 95 110 Ayla\\n96 130 20 60 70 90 Borin;egroup;\n"
                   "send ;sb1;Look around\\nlook;eb1;;sbf1;Kick;ebf1;\n"
                   "send ;swindow_create;who\\nWho is online\\n44 9\\nwho\\n;ewindow_create;\n"
                   "send ;schdiv;gossip;echdiv;Borin gossips, 'Who is up for the ruins?'\\r\\n"
                   ";tchudiv;\n"
                   "send The smell of stew hangs under the beams.\\r\\n\n";
        server.reset(new test_game_server(s));
        ASSERT_TRUE(server->started());
        start_client(*server, bus_env);
        main_window = wait_for_player_window();
        ASSERT_NE(main_window.id, 0u);
        ASSERT_TRUE(wait_for([&] {
            return walk(&tree) == 0 && tree.has("list item", "Borin") &&
                   tree.has("push button", "who") && tree.has("", "", "The smell of stew");
        })) << tree.listing;
        ASSERT_TRUE(activate(main_window.id));
        ASSERT_TRUE(focus_reaches(&tree, "Command line"))
            << tree.focused_role << " " << tree.focused_name;
    }
    void TearDown() override {
        server.reset();
        AccessibleTreeProgram::TearDown();
    }

    // One key; the focus moves to another object, which is noted.
    bool next_focus(const std::string &chord) {
        const std::string was = tree.focused_path;
        press({chord});
        int status = 0;
        const bool moved = wait_for([&] {
            status = walk(&tree, true);
            return status == 0 && tree.focused_path != was;
        });
        visited += tree.focused_role + " '" + tree.focused_name + "'\n";
        // A walker that cannot read the tree says why.
        if (!moved) visited += "walker status " + std::to_string(status) + ": " + tree.listing;
        return moved;
    }

    std::unique_ptr<test_game_server> server;
    x11_window_info main_window;
    accessible_tree tree;
    std::string visited;
};

// Every panel is reached in turn with its name, once, and the ring comes
// back to the input line; Alt+Shift+N goes the other way; Escape in a panel
// goes back to the input line.
TEST_F(PanelKeysProgram, AltNWalksEveryPanelAndBack) {
    ASSERT_NO_FATAL_FAILURE(begin());
    struct stop {
        std::string role, name, path;
    };
    std::vector<stop> ring;
    for (int presses = 0; presses < 80; presses++) {
        ASSERT_TRUE(next_focus("alt+n")) << visited;
        if (tree.focused_name == "Command line") break;
        ring.push_back({tree.focused_role, tree.focused_name, tree.focused_path});
    }
    ASSERT_EQ(tree.focused_name, "Command line") << visited;
    std::cout << ring.size() << " panels:\n" << visited;
    auto reached = [&](const std::string &role, const std::string &name) {
        for (const stop &at : ring)
            if (at.role == role && at.name.find(name) != std::string::npos) return true;
        return false;
    };
    const std::vector<std::pair<std::string, std::string>> panels = {
        {"text", "Game text"},
        {"image", "Sky"},
        {"list", "Group"},
        {"status bar", "Vitals"},
        {"push button", "Look around"},
        {"push button", "F1"},
        {"push button", "who"},
        {"image", "Map"},
    };
    for (const auto &panel : panels)
        EXPECT_TRUE(reached(panel.first, panel.second))
            << panel.first << " '" << panel.second << "'\n"
            << visited;
    // No object is visited twice.
    for (size_t i = 0; i < ring.size(); i++)
        for (size_t j = i + 1; j < ring.size(); j++)
            EXPECT_NE(ring[i].path, ring[j].path) << ring[i].name << "\n" << visited;

    // Backwards from the input line: the last panel first.
    ASSERT_TRUE(next_focus("alt+shift+n")) << visited;
    EXPECT_EQ(tree.focused_path, ring.back().path) << visited;
    ASSERT_TRUE(next_focus("Escape")) << visited;
    EXPECT_EQ(tree.focused_name, "Command line");
    leave(main_window.id);
}

// In a panel the keys reached: Down picks a group member, Enter on a hint
// button sends its command, Space opens a popup whose text the walk then
// reaches, and a click still hands the focus back to the input line.
TEST_F(PanelKeysProgram, APanelTheKeysReachedAnswersItsKeys) {
    ASSERT_NO_FATAL_FAILURE(begin());
    // Down in the group: its first member, with the member's values.
    while (tree.focused_name != "Group")
        ASSERT_TRUE(next_focus("alt+shift+n")) << visited;
    ASSERT_TRUE(next_focus("Down")) << visited;
    EXPECT_EQ(tree.focused_role, "list item");
    EXPECT_EQ(tree.focused_name, "Ayla");
    ASSERT_EQ(walk(&tree), 0);
    EXPECT_TRUE(tree.has("list item", "Ayla", "142 of 150")) << tree.listing;
    ASSERT_TRUE(next_focus("Down")) << visited;
    EXPECT_EQ(tree.focused_name, "Borin");
    ASSERT_TRUE(next_focus("Escape")) << visited;
    EXPECT_EQ(tree.focused_name, "Command line");

    // Enter on the hint button sends its command, and the button keeps the
    // focus for the next press.
    while (tree.focused_name != "Look around")
        ASSERT_TRUE(next_focus("alt+n")) << visited;
    press({"Return"});
    EXPECT_TRUE(wait_for([&] { return sent(*server).find("look\n") != std::string::npos; }))
        << sent(*server);
    ASSERT_EQ(walk(&tree, true), 0);
    EXPECT_EQ(tree.focused_name, "Look around");
    ASSERT_TRUE(next_focus("Escape")) << visited;

    // Space on the popup's button opens it; its text is the next stop, in
    // its own window, and the one after is the input line again.
    while (tree.focused_name != "who")
        ASSERT_TRUE(next_focus("alt+shift+n")) << visited;
    press({"space"});
    EXPECT_TRUE(wait_for([&] {
        return sent(*server).find("rclwindow open who") != std::string::npos;
    })) << sent(*server);
    ASSERT_TRUE(next_focus("alt+n")) << visited;
    EXPECT_EQ(tree.focused_role, "text");
    EXPECT_EQ(tree.focused_name, "Who is online");
    ASSERT_TRUE(next_focus("alt+n")) << visited;
    EXPECT_EQ(tree.focused_name, "Command line");

    // A click in the game text the keys moved to: the input line has the
    // focus again.
    ASSERT_TRUE(next_focus("alt+n"));
    ASSERT_EQ(tree.focused_name, "Game text") << visited;
    click(main_window.id, tree.focused_box[0] + tree.focused_box[2] / 2,
          tree.focused_box[1] + tree.focused_box[3] / 2);
    EXPECT_TRUE(focus_reaches(&tree, "Command line"))
        << tree.focused_role << " " << tree.focused_name;
    leave(main_window.id);
}

// Each leaving dialog of a playing character, reached by the keys alone as
// Orca follows the focus: it opens with the focus on its affirmative button,
// Tab moves the focus to its other buttons, and Enter or Escape there gives
// that button's answer, seen in what the server gets and whether the client
// runs on.
TEST_F(PanelKeysProgram, EachLeavingDialogAndItsButtonsAnswerTheKeys) {
    ASSERT_NO_FATAL_FAILURE(begin());
    // The dialog titled title has come up with the focus on button; whole
    // is the walk that found the dialog.
    accessible_tree whole;
    auto dialog_focuses = [&](const std::string &title, const std::string &button) {
        const bool focused = focus_reaches(&tree, button, "push button");
        visited += tree.focused_role + " '" + tree.focused_name + "'\n";
        return focused && walk(&whole) == 0 && whole.has("dialog", title);
    };
    // Tab until the focus is on button, each stop a button of the dialog.
    auto tab_to = [&](const std::string &button) {
        for (int presses = 0; presses < 3 && tree.focused_name != button; presses++)
            if (!next_focus("Tab") || tree.focused_role != "push button") return false;
        return tree.focused_name == button;
    };
    auto back_at_input_line = [&] { return focus_reaches(&tree, "Command line"); };

    // Cancel by Tab and Enter sends nothing; then Enter on the first button
    // saves and quits.
    menu_item(main_window.id, "alt+f", "q");
    ASSERT_TRUE(dialog_focuses("Save and Leave Quellmoor?", "Save and Quit"))
        << visited << whole.listing;
    ASSERT_TRUE(next_focus("Tab")) << visited;
    EXPECT_EQ(tree.focused_role, "push button");
    EXPECT_EQ(tree.focused_name, "Cancel");
    press({"Return"});
    ASSERT_TRUE(back_at_input_line()) << tree.focused_role << " " << tree.focused_name;
    menu_item(main_window.id, "alt+f", "q");
    ASSERT_TRUE(dialog_focuses("Save and Leave Quellmoor?", "Save and Quit")) << visited;
    press({"Return"});
    EXPECT_TRUE(wait_for([&] { return times_sent(*server, "quit -f") == 2; })) << sent(*server);
    ASSERT_TRUE(back_at_input_line()) << tree.focused_role << " " << tree.focused_name;

    // Escape on the Disconnect Warning's Cancel: still connected, as the
    // Logoff Warning after it shows.
    menu_item(main_window.id, "alt+f", "d");
    ASSERT_TRUE(dialog_focuses("Disconnect Warning", "Logoff")) << visited;
    ASSERT_TRUE(tab_to("Cancel")) << visited;
    press({"Escape"});
    ASSERT_TRUE(back_at_input_line()) << tree.focused_role << " " << tree.focused_name;

    // The window manager's close key: Exit Program ends the client, without
    // the logoff lines of the buttons passed over.
    press({"alt+F4"});
    ASSERT_TRUE(dialog_focuses("Logoff Warning", "Logoff")) << visited;
    ASSERT_TRUE(tab_to("Exit Program")) << visited;
    press({"Return"});
    EXPECT_EQ(wait_for_exit(), 0);
    EXPECT_EQ(times_sent(*server, "quit -f"), 2u) << sent(*server);
    EXPECT_EQ(times_sent(*server, "quit"), 0u) << sent(*server);
    EXPECT_EQ(times_sent(*server, "quit -check"), 1u) << sent(*server);
}

} // namespace
