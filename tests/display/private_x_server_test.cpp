// The private X server helper itself: a child test program that crashes or
// fails, even once, fails the test with how it ended and what it wrote; only
// what must run beside it on the server is tried again when it did not come
// up.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/runtime/log_capture.h"
#include "tests/support/private_x_server.h"
#include "tests/support/saved_env.h"
#include "tests/support/window_manager.h"

namespace {

using testing::HasSubstr;

// What the child below does: "crash once" raises SIGSEGV the first time it
// runs (marked by a file in QM_CHILD_MARK's folder), "crash at exit" raises
// it once its tests passed and its report is written, "fail" fails a check,
// "skip" skips, "hang" starts a helper in its process group (its pid in the
// mark file) and then waits for ever.
const char *child_mode = "QM_CHILD_MODE";
const char *child_mark = "QM_CHILD_MARK";

void crash() {
    // No core file left behind.
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
}

TEST(helper_child_private, does_what_its_parent_asks) {
    const char *mode = getenv(child_mode), *mark = getenv(child_mark);
    if (!getenv("QM_PRIVATE_X") || !mode || !mark)
        GTEST_SKIP() << "runs inside the private_x_server tests of this file";
    const bool first = close(open(mark, O_WRONLY | O_CREAT | O_EXCL, 0600)) == 0;
    if (std::string(mode) == "skip") GTEST_SKIP() << "the skip the child was asked for";
    if (std::string(mode) == "hang") {
        const pid_t helper = fork();
        if (helper == 0)
            for (;;)
                pause();
        std::ofstream(mark) << helper;
        std::printf("the child hangs now\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (std::string(mode) == "crash once" && first) crash();
    // After main returns: the report is written by then.
    if (std::string(mode) == "crash at exit") atexit(crash);
    EXPECT_NE(std::string(mode), "fail") << "the check the child was asked to fail";
}

class private_x_server_helper : public testing::Test {
  protected:
    // Runs the child in mode; how the helper judged it.
    testing::AssertionResult run_child(const char *mode, const private_x_stage &stage = nullptr) {
        setenv(child_mode, mode, 1);
        setenv(child_mark, mark.c_str(), 1);
        return run_on_private_x("helper_child_private.*", stage);
    }
    ~private_x_server_helper() override { remove_tree(folder); }

    saved_env saved_mode{child_mode}, saved_mark{child_mark};
    const std::string folder = make_temp_folder("qm_private_x_helper");
    const std::string mark = folder + "/ran";
};

TEST_F(private_x_server_helper, a_child_that_crashes_once_fails_with_its_signal) {
    const testing::AssertionResult result = run_child("crash once");
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("the child test program was killed by signal 11 "
                                            "(Segmentation fault) (tests helper_child_private.*"));
    EXPECT_EQ(access(mark.c_str(), F_OK), 0);
}

TEST_F(private_x_server_helper, a_failing_child_shows_its_status_and_its_words) {
    const testing::AssertionResult result = run_child("fail");
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("the child test program ended with status 1"));
    EXPECT_THAT(result.message(), HasSubstr("the check the child was asked to fail"));
}

// A child whose report says its tests passed fails the test all the same
// when it then crashed (at exit), or when it ran no test at all. One X
// server serves both.
TEST_F(private_x_server_helper, a_child_that_passed_nothing_or_crashed_at_exit_fails) {
    private_display d;
    ASSERT_TRUE(start_private_display(&d, folder));
    struct child_case {
        const char *mode, *filter, *says;
    };
    const child_case cases[] = {
        {"crash at exit", "helper_child_private.*",
         "the child test program was killed by signal 11 (Segmentation fault) (tests "
         "helper_child_private.*"},
        {"pass", "helper_child_private.no_such_test",
         "the child test program ended with status 0 having run no test (tests "
         "helper_child_private.no_such_test"},
    };
    for (const child_case &c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string run_folder = folder + "/" + c.mode;
        EXPECT_EQ(mkdir(run_folder.c_str(), 0700), 0);
        setenv(child_mode, c.mode, 1);
        setenv(child_mark, mark.c_str(), 1);
        const testing::AssertionResult result = run_privately(d.name, c.filter, run_folder);
        EXPECT_FALSE(result);
        EXPECT_THAT(result.message(), HasSubstr(c.says));
        unlink(mark.c_str());
    }
    // The crash came after a report of one test passed.
    const std::string report = read_file(folder + "/crash at exit/report.json");
    EXPECT_THAT(report, HasSubstr("\"tests\": 1,"));
    EXPECT_THAT(report, HasSubstr("\"failures\": 0,"));
    d.stop();
}

// Whether pid runs (a zombie has ended).
bool runs(pid_t pid) {
    const std::vector<std::string> fields =
        stat_fields(proc_value("/proc/" + std::to_string(pid) + "/stat"));
    return !fields.empty() && fields[0] != "Z";
}

// A child that hangs is killed with what it started, and the failure shows
// where it waited and what it wrote. Given up on once it said it hangs: the
// hang limit would end it the same way, later.
TEST_F(private_x_server_helper, a_child_that_hangs_is_killed_with_its_group_and_shown) {
    private_display d;
    ASSERT_TRUE(start_private_display(&d, folder));
    setenv(child_mode, "hang", 1);
    setenv(child_mark, mark.c_str(), 1);
    const std::string run_folder = folder + "/hang";
    ASSERT_EQ(mkdir(run_folder.c_str(), 0700), 0);
    const testing::AssertionResult result =
        run_privately(d.name, "helper_child_private.*", run_folder, [&] {
            return read_file(run_folder + "/child.out").find("the child hangs now") !=
                   std::string::npos;
        });
    d.stop();
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(),
                HasSubstr("the child test program was given up on (tests helper_child_private.*"));
    EXPECT_THAT(result.message(), HasSubstr("killed with its process group; it still runs"));
    EXPECT_THAT(result.message(), HasSubstr("the child hangs now"));
    const pid_t helper = pid_t(std::atoi(read_file(mark).c_str()));
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(poll_until([&] { return !runs(helper); })) << "the child's helper still runs";
}

// A test of the child that skipped left its check undone where no one would
// see it: the parent fails, with the child's words.
TEST_F(private_x_server_helper, a_child_that_skipped_a_test_fails) {
    const testing::AssertionResult result = run_child("skip");
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("the child test program ended with status 0 having "
                                            "skipped a test (tests helper_child_private.*"));
    EXPECT_THAT(result.message(), HasSubstr("the skip the child was asked for"));
}

// Whether the X server on display knows the atom name: it keeps every atom
// made on it while it runs. With make, the atom is made.
bool server_knows(const std::string &display, const char *name, bool make) {
    xlib_functions &x = x11_calls();
    Display *connection = x.load() ? x.open_display(display.c_str()) : nullptr;
    if (!connection) return false;
    const bool known = x.intern_atom(connection, name, make ? False : True) != None;
    x.close_display(connection);
    return known;
}

// The stage that did not come up is tried again on the same X server, which
// came up; the child runs once, after it.
TEST_F(private_x_server_helper, only_a_stage_that_did_not_come_up_is_tried_again) {
    int tries = 0;
    bool same_server = false;
    const char *marked = "QM_SERVER_OF_THE_FIRST_TRY";
    const private_x_stage once_refused = [&](const std::string &display,
                                             const std::string &stage_folder, std::string *words) {
        if (++tries > 1) {
            same_server = server_knows(display, marked, false);
            return window_manager_stage()(display, stage_folder, words);
        }
        EXPECT_TRUE(server_knows(display, marked, true));
        *words = "not this time";
        return pid_t(-1);
    };
    EXPECT_TRUE(run_child("pass", once_refused));
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(same_server) << "the X server was started again with the stage";
    unlink(mark.c_str());

    const private_x_stage never = [](const std::string &, const std::string &, std::string *words) {
        *words = "no room on this display";
        return pid_t(-1);
    };
    const testing::AssertionResult result = run_child("pass", never);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("try 3: the X server :"));
    EXPECT_THAT(result.message(), HasSubstr("no room on this display"));
    EXPECT_NE(access(mark.c_str(), F_OK), 0) << "the child ran without what it needs";
}

} // namespace
