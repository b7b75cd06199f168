// The command history of play, kept between runs when the player asks: the
// real client, keys typed at its window, the file it leaves on disk, and the
// next run's Up and Control+R.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"

namespace {

class KeptHistoryProgram : public program_under_window_manager {
  protected:
};

// The lines sent while playing are kept at exit; the next run recalls
// them with Up and finds them with Control+R.
TEST_F(KeptHistoryProgram, UpRecallsTheLastCommandOfThePreviousRun) {
    keep_on({"keep_command_history"});
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type_line(window, "look"));
    ASSERT_TRUE(type_line(window, "say hello"));
    ASSERT_TRUE(wait_for([&] { return times_sent(server, "say hello") == 1; })) << sent(server);
    leave(window);

    const std::string kept = read_file(settings() + "history/Ayla.cfg");
    EXPECT_NE(kept.find("  <line>say hello</line>\n  <line>look</line>\n"), std::string::npos)
        << kept;
    struct stat st;
    ASSERT_EQ(stat((settings() + "history/Ayla.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    test_game_server::settings again;
    again.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Hello again.\\r\\n\n";
    test_game_server second(again);
    ASSERT_TRUE(second.started());
    start_client(second);
    window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(activate(window));
    press({"Up", "Return"});
    ASSERT_TRUE(wait_for([&] { return times_sent(second, "say hello") == 1; })) << sent(second);
    // Control+R finds the older line holding what was typed.
    press({"o", "o", "ctrl+r", "Return"});
    ASSERT_TRUE(wait_for([&] { return times_sent(second, "look") == 1; })) << sent(second);
}

// A history file that is damaged: play goes on with an empty history, and
// the file is kept aside as ".bad" at the next save.
TEST_F(KeptHistoryProgram, ADamagedHistoryIsKeptAsideAndPlayGoesOn) {
    std::filesystem::create_directories(settings() + "history");
    keep_on({"keep_command_history"});
    const std::string damaged = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                "<command_history>\n  <name>Ayla</name>\n  <line>lo";
    std::ofstream(settings() + "history/Ayla.cfg") << damaged;
    test_game_server::settings s;
    s.script = "expect _rClient\nsend ;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server);
    const unsigned long window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(activate(window));
    press({"Up", "Return"});
    ASSERT_TRUE(type_line(window, "east"));
    ASSERT_TRUE(wait_for([&] { return times_sent(server, "east") == 1; })) << sent(server);
    // Up showed nothing: an empty line went first.
    EXPECT_EQ(sent(server).find("lo"), std::string::npos) << sent(server);
    leave(window);
    EXPECT_EQ(read_file(settings() + "history/Ayla.cfg.bad"), damaged);
    EXPECT_NE(read_file(settings() + "history/Ayla.cfg").find("<line>east</line>"),
              std::string::npos);
}

} // namespace
