// The real quellmoor program, logged in to the test server, read as a screen
// reader reads it: a D-Bus session and an accessibility bus of the test's
// own, and the tree walked with pyatspi (tools/accessible_tree.py) once the
// server has sent game text, bars, a group, hint buttons, a channel line
// and a popup.
#include <sys/stat.h>
#include <sys/wait.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/support/child_report.h"
#include "tests/support/ssip_peer.h"
#include "tests/support/test_files.h"

namespace {

// One object of the walk: its role, whether it takes the focus, its name,
// description and text.
struct accessible_object {
    std::string role;
    bool focusable = false;
    std::string name, description, text;
};

struct accessible_tree {
    std::vector<accessible_object> objects;
    int named = 0;
    // Focusable objects with neither a name nor any text.
    int silent = 0;
    std::string listing;
    // The object with the keyboard focus, and its whole text.
    std::string focused_role, focused_name, focused_text;
    // Where the focused object sits in the tree (two of one name differ),
    // and on its window: x, y, width and height.
    std::string focused_path;
    int focused_box[4] = {0, 0, 0, 0};

    // An object with this role whose name holds name and whose name,
    // description or text holds value.
    bool has(const std::string &role, const std::string &name,
             const std::string &value = "") const {
        for (const accessible_object &o : objects)
            if ((role.empty() || o.role == role) && o.name.find(name) != std::string::npos &&
                (o.name + "\n" + o.description + "\n" + o.text).find(value) != std::string::npos)
                return true;
        return false;
    }
};

accessible_tree parse_tree(const std::string &listing) {
    accessible_tree tree;
    tree.listing = listing;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 8, "focused\t") == 0) {
            const size_t tab = line.find('\t', 8);
            tree.focused_role = line.substr(8, tab - 8);
            const std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
            tree.focused_name = rest.substr(0, rest.find('\t'));
            if (rest.find('\t') != std::string::npos) {
                std::istringstream where(rest.substr(rest.find('\t') + 1));
                where >> tree.focused_path;
                for (int &n : tree.focused_box)
                    where >> n;
            }
            while (std::getline(in, line) && line != "end of focused text")
                tree.focused_text += line + "\n";
            break;
        }
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        if (fields[0] == "object" && fields.size() == 7) {
            tree.objects.push_back({fields[2], fields[3] == "1", fields[4], fields[5], fields[6]});
            tree.named += !fields[4].empty();
        } else if (fields[0] == "silent") {
            tree.silent++;
        }
    }
    return tree;
}

class AccessibleTreeProgram : public program_under_window_manager {
  protected:
    void TearDown() override {
        stop_process(launcher);
        stop_process(session_bus);
        program_under_window_manager::TearDown();
    }

    // A D-Bus session of the test's own with the accessibility bus on it,
    // which the client (given bus_env) and the walker use.
    testing::AssertionResult start_buses() {
        const std::string socket = folder + "/session_bus";
        session_bus = spawn_with_env({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      "--address=unix:path=" + socket},
                                     {}, folder + "/dbus.out");
        if (session_bus <= 0) return testing::AssertionFailure() << "dbus-daemon did not start";
        struct stat st;
        if (!wait_for([&] { return stat(socket.c_str(), &st) == 0; }))
            return testing::AssertionFailure() << read_file(folder + "/dbus.out");
        // The accessibility bus's socket goes in the runtime folder, named
        // after the display: in the test's own, a bus a test before it left
        // on a display of the same number cannot take it away.
        const std::string runtime = folder + "/runtime";
        if (mkdir(runtime.c_str(), 0700) != 0)
            return testing::AssertionFailure() << "no runtime folder " << runtime;
        bus_env = {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket, "DISPLAY=" + display,
                   "NO_AT_BRIDGE=0", "XDG_RUNTIME_DIR=" + runtime};
        launcher = spawn_with_env({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                                  bus_env, folder + "/launcher.out");
        if (launcher <= 0)
            return testing::AssertionFailure() << "at-spi-bus-launcher did not start";
        return testing::AssertionSuccess();
    }

    // One walk of the client's tree; exit status 2 while the client is not
    // on the bus yet. focused_only: only what is on screen, for the focused
    // object alone (the quick walk).
    int walk(accessible_tree *tree, bool focused_only = false) {
        const std::string out = folder + "/walk.out";
        std::vector<std::string> args = {"/usr/bin/python3",
                                         QM_SOURCE_DIR "/tools/accessible_tree.py"};
        if (focused_only) args.push_back("--focused");
        args.push_back(std::to_string(client));
        pid_t walker = spawn_with_env(args, bus_env, out);
        if (walker <= 0) return -1;
        int status = 0;
        if (!wait_for([&] { return child_has_ended(walker, &status); })) {
            stop_process(walker);
            return -1;
        }
        *tree = parse_tree(read_file(out));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t session_bus = -1, launcher = -1;
    std::vector<std::string> bus_env;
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
    std::vector<std::string> env = bus_env;
    env.push_back("SPEECHD_ADDRESS=" + speech.address());
    start_client(server, env);
    x11_window_info main_window = wait_for_player_window();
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

// A player who cannot point walks the panels with Alt+N, as Orca follows
// the focus: every panel is reached in turn with its name, the ring comes
// back to the input line, Alt+Shift+N goes the other way, Enter on a hint
// button sends its command, Space opens a popup whose text the walk then
// reaches, Down picks a group member, and a click in a panel the keys
// reached still hands the focus back to the input line.
TEST_F(AccessibleTreeProgram, AltNWalksEveryPanelAndBack) {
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
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server, bus_env);
    x11_window_info main_window = wait_for_player_window();
    ASSERT_NE(main_window.id, 0u);
    accessible_tree tree;
    ASSERT_TRUE(wait_for([&] {
        return walk(&tree) == 0 && tree.has("list item", "Borin") &&
               tree.has("push button", "who") && tree.has("", "", "The smell of stew");
    })) << tree.listing;
    ASSERT_TRUE(activate(main_window.id));
    ASSERT_TRUE(wait_for([&] {
        return walk(&tree, true) == 0 && tree.focused_name == "Command line";
    })) << tree.focused_role
        << " " << tree.focused_name;

    // Each press moves the focus to another object; the walk stops once the
    // input line has it again.
    struct stop {
        std::string role, name, path;
    };
    std::vector<stop> ring;
    std::string visited;
    auto next_focus = [&](const std::string &chord) {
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
    };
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

    // Down in the group: its first member, with the member's values.
    while (tree.focused_name != "Group")
        ASSERT_TRUE(next_focus("alt+n")) << visited;
    ASSERT_TRUE(next_focus("Down")) << visited;
    EXPECT_EQ(tree.focused_role, "list item");
    EXPECT_EQ(tree.focused_name, "Ayla");
    ASSERT_EQ(walk(&tree), 0);
    EXPECT_TRUE(tree.has("list item", "Ayla", "142 of 150")) << tree.listing;
    ASSERT_TRUE(next_focus("Down")) << visited;
    EXPECT_EQ(tree.focused_name, "Borin");

    // Enter on the hint button sends its command, and the button keeps the
    // focus for the next press.
    while (tree.focused_name != "Look around")
        ASSERT_TRUE(next_focus("alt+n")) << visited;
    press({"Return"});
    EXPECT_TRUE(wait_for([&] { return sent(server).find("look\n") != std::string::npos; }))
        << sent(server);
    ASSERT_EQ(walk(&tree, true), 0);
    EXPECT_EQ(tree.focused_name, "Look around");

    // Space on the popup's button opens it; its text is the next stop, in
    // its own window, and the one after is the input line again.
    while (tree.focused_name != "who")
        ASSERT_TRUE(next_focus("alt+n")) << visited;
    press({"space"});
    EXPECT_TRUE(wait_for([&] {
        return sent(server).find("rclwindow open who") != std::string::npos;
    })) << sent(server);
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
    EXPECT_TRUE(wait_for([&] {
        return walk(&tree, true) == 0 && tree.focused_name == "Command line";
    })) << tree.focused_role
        << " " << tree.focused_name;
    leave(main_window.id);
}

} // namespace
