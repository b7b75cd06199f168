// The real quellmoor program, logged in to the test server, under a real
// window manager (openbox) on an X server of its own: starting, logging in
// switching through the three layouts from the Preferences menu, a main
// window made smaller than its text windows and the exit leave no toolkit
// complaint (Gtk-CRITICAL, Gtk-WARNING) on its standard error.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"
#include "tests/client/x11_test_window.h"

namespace {

// The toolkit's complaints in the program's output, one a line.
std::string complaints(const std::string &output) {
    std::istringstream lines(output);
    std::string line, out;
    while (std::getline(lines, line))
        if (line.find("Gtk-CRITICAL") != std::string::npos ||
            line.find("Gtk-WARNING") != std::string::npos)
            out += line + "\n";
    return out;
}

class ToolkitComplaintsProgram : public program_under_window_manager {
  protected:
    // Preferences / Layout / the layout's item, by keys as a player chooses
    // it: File opened by its key (Preferences shares its key with Popups)
    // once the main window has the keyboard, then, once the menu is open
    // (its window is named after the program), Right to Preferences and into
    // Layout. Each key is pressed once. True when the settings report the
    // server got names the layout.
    bool choose_layout(test_game_server &server, int layout) {
        if (!activate(main_window)) return false;
        press({"alt+f"});
        if (!wait_for_window("quellmoor").id) {
            ADD_FAILURE() << "the File menu did not open";
            return false;
        }
        std::vector<std::string> keys{"Right", "Right"};
        for (int i = 0; i < layout; i++)
            keys.push_back("Down");
        keys.push_back("Return");
        press(keys);
        return wait_for([&] { return reported_layout(server.record()) == layout; });
    }
    // The layout in the last settings report ("rclstatus", the 13th flag).
    static int reported_layout(const std::string &record) {
        const std::string word = "C:rclstatus ";
        size_t at = record.rfind(word);
        if (at == std::string::npos || at + word.size() + 13 > record.size()) return -1;
        return record[at + word.size() + 12] - '0';
    }

    unsigned long main_window = 0;
};

TEST_F(ToolkitComplaintsProgram, LoginAndTheThreeLayoutsLeaveNoComplaint) {
    // A character with every panel that has a scroll bar or sits in a column.
    const std::string characters = home + "/.Quellmoor/char_configs";
    std::filesystem::create_directories(characters);
    std::ofstream(characters + "/Ayla.cfg")
        << "<single_config>\n  <name>Ayla</name>\n  <current_layout>0</current_layout>\n"
           "  <automap_display>1</automap_display>\n  "
           "<group_status_display>1</group_status_display>\n"
           "  <channel_window_enable>1</channel_window_enable>\n"
           "  <mw_scrollbar_enable>1</mw_scrollbar_enable>\n</single_config>\n";
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Welcome.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    main_window = wait_for_player_window().id;
    ASSERT_NE(main_window, 0u);

    for (int layout : {1, 2, 0})
        EXPECT_TRUE(choose_layout(server, layout)) << layout << "\n" << server.record();
    // Made too small for its text windows and their scroll bars, and back.
    const int sizes[2][2] = {{500, 120}, {984, 700}};
    for (const auto &size : sizes) {
        size_window(main_window, unsigned(size[0]), unsigned(size[1]));
        x11_window_state state;
        EXPECT_TRUE(wait_for_settled(
            main_window,
            [&](const x11_window_state &s) {
                return s.window.width == size[0] && s.window.height == size[1];
            },
            &state))
            << "the main window is " << state.text();
    }
    // A complaint comes when the program handles a change, after the X
    // server shows it: the output is read once the program has ended.
    leave(main_window);
    EXPECT_EQ(complaints(read_file(folder + "/client.out")), "");
}

} // namespace
