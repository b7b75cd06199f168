// The tests' own helper for users and groups: a tool refused for a busy lock
// on the user database is started again until the lock is free; a tool that
// fails for another reason fails at once, with its own words. The tools here
// are stand-ins on a search path of the test's own, so no user database is
// touched.
#include <gmock/gmock.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/runtime/log_capture.h"
#include "tests/support/own_search_path.h"
#include "tests/support/saved_env.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// A stand-in groupadd: notes each run in $QM_RUNS; the first $QM_BUSY runs
// find the lock busy, the next ends with $QM_STATUS saying $QM_WORDS, and
// any later run makes the group (so a tool started once too often would).
const char *const stand_in_groupadd =
    "#!/bin/sh\n"
    "echo \"$*\" >> \"$QM_RUNS\"\n"
    "n=0\n"
    "while read -r line; do n=$((n + 1)); done < \"$QM_RUNS\"\n"
    "if [ $n -le $QM_BUSY ]; then\n"
    "  echo 'groupadd: cannot lock /etc/group; try again later.' >&2; exit 10\n"
    "elif [ $n -eq $((QM_BUSY + 1)) ]; then\n"
    "  echo \"$QM_WORDS\" >&2; exit $QM_STATUS\n"
    "fi\n";

TEST(TestUsers, OnlyABusyLockIsWaitedFor) {
    struct tool_case {
        const char *label;
        int busy;          // runs that find the lock busy first
        int status;        // then one run that ends so (0: made)
        const char *words; // saying this
        int runs;          // how often the tool must have been started
    };
    const tool_case cases[] = {
        {"busy three times, then free", 3, 0, "", 4},
        {"the group exists", 0, 9, "groupadd: group 'qm' already exists", 1},
        {"busy once, then the file cannot be opened", 1, 10, "groupadd: cannot open /etc/group", 2},
    };
    saved_env saved[] = {saved_env("QM_RUNS"), saved_env("QM_BUSY"), saved_env("QM_STATUS"),
                         saved_env("QM_WORDS")};
    for (const tool_case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = make_temp_folder("qm_test_users");
        const std::string bin = folder + "/bin", runs = folder + "/runs";
        own_search_path path(bin);
        write_test_file(bin + "/groupadd", stand_in_groupadd);
        ASSERT_EQ(chmod((bin + "/groupadd").c_str(), 0755), 0);
        setenv("QM_RUNS", runs.c_str(), 1);
        setenv("QM_BUSY", std::to_string(c.busy).c_str(), 1);
        setenv("QM_STATUS", std::to_string(c.status).c_str(), 1);
        setenv("QM_WORDS", c.words, 1);
        {
            test_users users;
            const testing::AssertionResult made = users.add_group("qm");
            if (c.status == 0) {
                EXPECT_TRUE(made) << made.message();
            } else {
                EXPECT_FALSE(made);
                EXPECT_THAT(made.message(), HasSubstr(c.words));
                EXPECT_THAT(made.message(), Not(HasSubstr("stayed locked")));
            }
        }
        std::string expected;
        for (int i = 0; i < c.runs; i++)
            expected += test_users::name("qm") + "\n";
        EXPECT_EQ(read_file(runs), expected);
        remove_tree(folder);
    }
}

} // namespace
