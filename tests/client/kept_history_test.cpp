// The command history kept between runs, on disk: what a save writes is what
// the next login reads, a damaged or unreadable file gives an empty history
// and is kept aside before the next save, and the file is the player's alone.
#include "client/kept_history.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/rconfig.h"
#include "client/unread_config_files.h"
#include "runtime/config_directory.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/saved_env.h"
#include "tests/support/test_files.h"

namespace {

std::string read_test_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KeptHistory : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm_kept_history_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
        forget_unread_config_files();
        ASSERT_TRUE(kept_history_path("Ayla", &path));
    }
    void TearDown() override {
        forget_unread_config_files();
        EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
    }

    // Runs checks in a guarded child that cannot read what its modes refuse:
    // as the unprivileged test user, the home handed to it, when the tests
    // run as root. What went wrong; empty when every check held.
    std::string failed_as_player(const std::function<std::string()> &checks) {
        if (geteuid() == 0) {
            std::vector<std::string> tree = {home};
            for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
                tree.push_back(entry.path().string());
            for (const std::string &name : tree)
                if (lchown(name.c_str(), unprivileged_test_user, unprivileged_test_user) != 0)
                    return "cannot hand " + name + " to the test user";
        }
        return run_guarded_for_text([&](std::string *failed) {
            if (!drop_root_in_child()) return 99;
            *failed = checks();
            return 0;
        });
    }

    saved_env saved_home{"HOME"};
    debug_log_capture log{1};
    std::string home, path;
};

TEST_F(KeptHistory, ASavedHistoryReadsBackNewestFirstWithinTheBound) {
    EXPECT_EQ(path, home + "/.Quellmoor/history/Ayla.cfg");
    std::vector<std::string> lines = {"look", "say <hi> & \"bye\"", "", "tab\there"};
    for (int i = 0; i < 120; i++)
        lines.push_back("north " + std::to_string(i));
    ASSERT_EQ(save_kept_history(path.c_str(), "Ayla", lines), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat((home + "/.Quellmoor/history").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    std::vector<std::string> back;
    ASSERT_EQ(load_kept_history(path.c_str(), "Ayla", &back), 1);
    ASSERT_EQ(back.size(), size_t(kept_history_lines));
    // The empty line and the one with a control character are not kept.
    EXPECT_EQ(back[0], "look");
    EXPECT_EQ(back[1], "say <hi> & \"bye\"");
    EXPECT_EQ(back[2], "north 0");
    EXPECT_EQ(back.back(), "north 95");
}

// Each damaged file: nothing of it is used, and the next save keeps it as
// ".bad" before writing the new history.
TEST_F(KeptHistory, ADamagedFileGivesAnEmptyHistoryAndIsKeptAside) {
    const std::string good = kept_history_content("Ayla", {"look", "north"});
    struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 30)},
        {"no XML header", "<command_history><name>Ayla</name></command_history>\n"},
        {"another character's", kept_history_content("Bo", {"look"})},
        {"a line too long",
         kept_history_content("Ayla", {})
                 .replace(good.find("</command_history>") - 0 > 0 ? 0 : 0, 0, "") +
             ""},
        {"empty", ""},
    };
    // A line over the bound, as no save writes it.
    cases[3].bytes = good;
    cases[3].bytes.insert(cases[3].bytes.find("  <line>look"),
                          "  <line>" + std::string(kept_history_line_limit, 'x') + "</line>\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        forget_unread_config_files();
        unlink((path + ".bad").c_str());
        write_test_file(path, c.bytes);
        std::vector<std::string> back = {"stale"};
        EXPECT_EQ(load_kept_history(path.c_str(), "Ayla", &back), 0);
        EXPECT_TRUE(back.empty());
        ASSERT_EQ(save_kept_history(path.c_str(), "Ayla", {"west"}), 1);
        EXPECT_EQ(read_test_file(path + ".bad"), c.bytes);
        ASSERT_EQ(load_kept_history(path.c_str(), "Ayla", &back), 1);
        EXPECT_EQ(back, std::vector<std::string>{"west"});
    }
}

// A file the player cannot read (root reads any file: the checks run as a
// player) gives an empty history. A write-only one is kept aside by the
// save; one its owner made read-only as well is spared, as every settings
// file is, and stays as it was.
TEST_F(KeptHistory, AnUnreadableFileGivesAnEmptyHistory) {
    const std::string old = kept_history_content("Ayla", {"look"});
    for (const mode_t mode : {0200, 0}) {
        SCOPED_TRACE(mode ? "write-only" : "mode 0");
        unlink((path + ".bad").c_str());
        write_test_file(path, old);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        const int saves = mode != 0;
        const std::string failed = failed_as_player([&] {
            std::vector<std::string> back = {"stale"};
            if (load_kept_history(path.c_str(), "Ayla", &back) != 0 || !back.empty())
                return std::string("the unreadable file was read");
            if (save_kept_history(path.c_str(), "Ayla", {"east"}) != saves)
                return std::string(saves ? "the save failed" : "the read-only file was saved over");
            if (saves && (load_kept_history(path.c_str(), "Ayla", &back) != 1 ||
                          back != std::vector<std::string>{"east"}))
                return std::string("the saved history does not read back");
            return std::string();
        });
        EXPECT_EQ(failed, "");
        // Made readable again for the test when it does not run as root.
        const std::string kept = saves ? path + ".bad" : path;
        ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
        EXPECT_EQ(read_test_file(kept), old);
    }
}

// A FIFO at its name gives an empty history and does not stop the save.
TEST_F(KeptHistory, AFifoAtItsNameIsNeverWaitedOn) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::vector<std::string> back = {"stale"};
    EXPECT_EQ(load_kept_history(path.c_str(), "Ayla", &back), 0);
    EXPECT_TRUE(back.empty());
    ASSERT_EQ(save_kept_history(path.c_str(), "Ayla", {"east"}), 1);
    ASSERT_EQ(load_kept_history(path.c_str(), "Ayla", &back), 1);
    EXPECT_EQ(back, std::vector<std::string>{"east"});
}

// The folder follows the settings folder rules: refused while others may
// write to it; names that are not plain file names keep no file.
TEST_F(KeptHistory, AFolderOthersMayWriteToIsRefused) {
    ASSERT_EQ(chmod((home + "/.Quellmoor/history").c_str(), 0777), 0);
    std::string refused;
    EXPECT_FALSE(kept_history_path("Ayla", &refused));
    EXPECT_FALSE(kept_history_path("../Ayla", &refused));
}

} // namespace
