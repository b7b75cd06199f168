// A system file that turns out corrupt part-way keeps nothing it held: an old
// character record read from it before the corruption would otherwise stand
// in for the player's own file, and the save at exit would write the old
// record over it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "client/rconfig.h"
#include "runtime/config_directory.h"
#include "tests/support/debug_log_capture.h"
#include "tests/support/saved_env.h"

namespace {

std::string corrupt_file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void corrupt_file_write(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CorruptSystemFile, PlayersCharacterFileSurvivesAnOldRecordInACorruptSystemFile) {
    saved_env saved_home{"HOME"};
    debug_log_capture log{1};
    char pattern[] = "/tmp/qm_corrupt_system_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern, dir = home + "/.Quellmoor";
    setenv("HOME", home.c_str(), 1);
    ASSERT_EQ(vond_client_set_up_config_directory("Quellmoor"), 1);
    rconfig_reset_all();
    rconfig_set_default_fonts("Monospace 8", 8, "Monospace 6", 6);

    // An old Bo record, then elements nested too deep.
    std::string system_text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<system_config_list>\n"
        "  <curr_config>Bo</curr_config>\n"
        "  <single_config>\n    <name>Bo</name>\n"
        "    <current_theme>60</current_theme>\n  </single_config>\n";
    for (int i = 0; i < 70; i++)
        system_text += "<x>";
    corrupt_file_write(dir + "/quellmoor.cfg", system_text);
    mkdir((dir + "/char_configs").c_str(), 0700);
    const std::string bo_file = dir + "/char_configs/Bo.cfg";
    corrupt_file_write(bo_file, "<single_config>\n  <name>Bo</name>\n"
                                "  <current_theme>70</current_theme>\n</single_config>\n");

    load_system_config_file();
    RConfig::select_for_login("Bo");
    EXPECT_EQ(current_config().current_theme, 70);
    ASSERT_EQ(save_system_config(), 1); // as at exit
    EXPECT_NE(corrupt_file_text(bo_file).find("<current_theme>70</current_theme>"),
              std::string::npos)
        << corrupt_file_text(bo_file);
    EXPECT_EQ(corrupt_file_text(dir + "/quellmoor.cfg.bad"), system_text);

    rconfig_reset_all();
    const std::string command = "rm -rf '" + home + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
