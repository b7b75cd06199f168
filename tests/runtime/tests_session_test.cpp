// A test program moves its tests into a session of their own and ends as
// they ended: ctest must see a failure as a failure, however it was started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Run only by the test below, in a child of this program.
TEST(TestsSession_private, EndsAsTold) {
    const char *told = getenv("QM_TESTS_SESSION_END");
    if (told && strcmp(told, "fail") == 0) ADD_FAILURE() << "failing as told";
}

// This program, run as ctest runs it (leading a process group of its own),
// by a starter that ignores SIGCHLD, with the test above ending as told.
int status_of_a_run(const char *end) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        signal(SIGCHLD, SIG_IGN);
        setenv("QM_TESTS_SESSION_END", end, 1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execl("/proc/self/exe", "tests", "--gtest_filter=TestsSession_private.EndsAsTold", nullptr);
        _exit(127);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

TEST(TestsSession, TheProgramEndsAsItsTestsEnded) {
    for (const auto &[end, code] : {std::pair{"pass", 0}, std::pair{"fail", 1}}) {
        const int status = status_of_a_run(end);
        ASSERT_TRUE(WIFEXITED(status)) << end << ": wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), code) << "told to " << end;
    }
}

} // namespace
