/*
 * Feeds argument lists to process_command_line_args and checks the launcher version it leaves in
 * the global launcher_version, and what it logs. run builds an argv from strings the vector keeps
 * alive during the call, empties launcher_version, then parses. The cases show that a flag is
 * recognised by its first word, that -l and -L take the next argument as the version, and that -n
 * and -N write "(old style launcher)" into the same field, so the last writer wins unless -n was
 * taken as -l's value. The version is cut to 256 characters.
 */
#include "client/command_line_args.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "runtime/debug_log.h"

namespace {

void run(const std::vector<std::string> &args) {
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    // Emptied before each parse, so a row that sets nothing reads back as "".
    launcher_version[0] = 0;
    process_command_line_args((int)argv.size(), argv.data());
}

// The launcher's version is the program's own global: each test leaves it
// empty, as a program started without flags has it, for the tests after it.
class CommandLineArgs : public testing::Test {
  protected:
    void TearDown() override { launcher_version[0] = 0; }
};

struct launcher_case {
    std::vector<std::string> args;
    std::string version;
};

TEST_F(CommandLineArgs, LauncherVersionFromFlags) {
    // A 300-character version must come back cut to its first 256.
    const std::string long_version(300, 'v');
    const launcher_case cases[] = {
        {{"quellmoor"}, ""},
        {{"quellmoor", "-l"}, ""},                           // "-l" last sets nothing
        {{"quellmoor", "-n", "-l"}, "(old style launcher)"}, // and keeps "-n"'s text
        {{"quellmoor", "-l", "-n"}, "-n"},                   // "-n" is the version here
        {{"quellmoor", "-l", "-n", "-n"}, "(old style launcher)"},
        {{"quellmoor", "-L", "2.4"}, "2.4"},
        {{"quellmoor", "-N"}, "(old style launcher)"},
        {{"quellmoor", "-l extra words", "3.1"}, "3.1"}, // only the first word counts
        {{"quellmoor", "-lx", "3.1"}, ""},
        {{"quellmoor", "--bogus", "-l", "1.0", "tail"}, "1.0"},
        {{"-l", "5.0"}, ""}, // argument 0 is only the executable name
        {{"quellmoor", "-l", long_version}, long_version.substr(0, 256)},
    };
    for (const launcher_case &c : cases) {
        run(c.args);
        std::string joined;
        for (const std::string &a : c.args)
            joined += "[" + a.substr(0, 20) + "]";
        EXPECT_EQ(std::string(launcher_version), c.version) << joined;
    }
    // Byte 256 is the terminator after the cut version.
    EXPECT_EQ(launcher_version[256], 0);
}

TEST_F(CommandLineArgs, LoggedOnlyAboveLevelOne) {
    char folder[] = "/tmp/qm_cmdline_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string log_path = std::string(folder) + "/log.txt";
    // Any open log is closed first so the new name takes effect.
    if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
    ASSERT_NE(vond_client_set_debug_logfile_name(log_path.c_str()), nullptr);
    const int saved_level = debug_log_level;

    // At level 1 parsing logs nothing, so the file stays empty.
    debug_log_level = 1;
    run({"quellmoor", "-l", "quiet", "-n", "-q"});
    vond_client_debug_printf("%s", "");
    std::ifstream quiet(log_path);
    std::stringstream quiet_text;
    quiet_text << quiet.rdbuf();
    EXPECT_EQ(quiet_text.str(), "");

    // At level 2 each argument is logged, including the executable path and the unknown -q.
    debug_log_level = 2;
    run({"/usr/bin/quellmoor", "-l", "1.2", "-n", "-q"});
    // The level is restored before reading, so the reads below log nothing.
    debug_log_level = saved_level;
    std::ifstream loud(log_path);
    std::stringstream loud_text;
    loud_text << loud.rdbuf();
    EXPECT_EQ(loud_text.str(), "DEBUG - Command line executable name:  /usr/bin/quellmoor\n"
                               "DEBUG - Command line launcher flag:    -l\n"
                               "DEBUG - Command line launcher version: 1.2\n"
                               "DEBUG - Command line old launcher:     -n\n"
                               "DEBUG - Unknown command line arg:      -q\n");

    vond_client_debug_logfile_close();
    unlink(log_path.c_str());
    rmdir(folder);
}

} // namespace
