// A password typed at the server's echo-off prompt on the running client,
// with every session logged and the command history kept: the server gets
// it, and it is nowhere the player can find it again (the session logs, the
// history file, the find bar).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/client/accessible_tree_walk.h"
#include "tests/client/program_under_window_manager.h"
#include "tests/client/test_game_server.h"

namespace {

const char password[] = "zq7wombat9";

class PasswordProgram : public program_on_accessibility_bus {
  protected:
    // Every file under the settings folder's logs/.
    std::vector<std::string> session_logs() {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto &entry :
             std::filesystem::recursive_directory_iterator(settings() + "logs", error))
            if (entry.is_regular_file()) found.push_back(entry.path().string());
        return found;
    }
    std::string all_logs() {
        std::string all;
        for (const std::string &file : session_logs())
            all += read_file(file);
        return all;
    }
    // The find bar's status as the toolkit shows it (the label after the
    // field), once its field holds typed: the status follows the field in
    // the same step. "(field never held ...)" when it did not.
    std::string find_bar_status(const std::string &typed) {
        accessible_tree tree;
        std::string status;
        const bool read = wait_for([&] {
            if (walk(&tree) != 0) return false;
            const std::vector<accessible_object> &all = tree.objects;
            for (size_t i = 0; i + 1 < all.size(); i++)
                if (all[i].role == "text" && all[i].name == "Find in output" &&
                    all[i].text == typed && all[i + 1].role == "label") {
                    status = all[i + 1].name;
                    return true;
                }
            return false;
        });
        return read ? status : "(field never held \"" + typed + "\")\n" + tree.listing;
    }
};

TEST_F(PasswordProgram, ATypedPasswordIsNotLoggedKeptOrFound) {
    ASSERT_TRUE(desktop_ready());
    ASSERT_TRUE(start_buses());
    keep_on({"log_every_session", "keep_command_history"});
    test_game_server::settings s;
    // The game asks with DONT ECHO ahead of each prompt, so the input line is
    // in password style once the prompt is logged; DO ECHO ends it. It asks
    // at the login, and again while playing, where the lines typed are kept.
    const std::string typed = std::string("expect ") + password + "\n";
    s.script = "expect _rClient\n"
               "send Welcome to the Crooked Lantern.\\r\\n\\xff\\xfe\\x01Your password:\\r\\n\n" +
               typed +
               "send \\xff\\xfd\\x01;slogin;Ayla\\n;elogin;Hello, Ayla.\\r\\n\n"
               "expect look\n"
               "send You see a well.\\r\\n\n"
               "expect say hello\n"
               "send You say 'hello'.\\r\\n\n"
               "expect passwd\n"
               "send \\xff\\xfe\\x01Old password:\\r\\n\n" +
               typed + "send \\xff\\xfd\\x01Your password stays as it was.\\r\\n\n";
    test_game_server server(s);
    ASSERT_TRUE(server.started());
    start_client(server, bus_env);
    unsigned long window = wait_for_window("Quellmoor").id;
    ASSERT_NE(window, 0u);
    const auto answered = [&](const std::string &prompt, size_t times) {
        if (!wait_for([&] { return all_logs().find(prompt) != std::string::npos; }))
            return testing::AssertionFailure() << "no prompt " << prompt << " in\n" << all_logs();
        if (!type_line(window, password)) return testing::AssertionFailure() << "not typed";
        if (wait_for([&] { return times_sent(server, password) == times; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "not sent " << times << " times:\n" << sent(server);
    };
    ASSERT_TRUE(answered("Your password:", 1));

    window = wait_for_player_window().id;
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(type_line(window, "look"));
    ASSERT_TRUE(type_line(window, "say hello"));
    ASSERT_TRUE(type_line(window, "passwd"));
    ASSERT_TRUE(answered("Old password:", 2));
    ASSERT_TRUE(wait_for([&] { return all_logs().find("stays as it was") != std::string::npos; }))
        << all_logs();

    // The bar finds what was shown, and not the password.
    press({"ctrl+f"});
    ASSERT_TRUE(type_line(window, "well"));
    EXPECT_EQ(find_bar_status("well"), "1 of 1");
    press({"ctrl+f"});
    ASSERT_TRUE(type_line(window, password));
    EXPECT_EQ(find_bar_status(password), "Not found");
    press({"Escape"});
    leave(window);

    const std::string history = read_file(settings() + "history/Ayla.cfg");
    EXPECT_NE(history.find("<line>passwd</line>\n  <line>say hello</line>"), std::string::npos)
        << history;
    EXPECT_EQ(history.find(password), std::string::npos) << history;
    std::vector<std::string> files = session_logs();
    ASSERT_EQ(files.size(), 2u) << all_logs();
    EXPECT_NE(all_logs().find(">say hello<"), std::string::npos) << all_logs();
    EXPECT_EQ(all_logs().find(password), std::string::npos) << all_logs();
    files.push_back(settings() + "history/Ayla.cfg");
    for (const std::string &file : files) {
        struct stat st;
        ASSERT_EQ(lstat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    }
}

} // namespace
