// What a failed program test says of a program that still runs: its age and
// the processor time it has had, whole and by thread, so that a program a
// busy machine kept waiting is told from one that works on and on.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/child_report.h"
#include "tests/support/poll_until.h"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

// A child that spins or sleeps until killed.
pid_t start_child(bool spin) {
    const pid_t pid = fork();
    if (pid == 0) {
        volatile unsigned long turns = 0;
        for (;;)
            spin ? (void)++turns : (void)pause();
    }
    return pid;
}

void end_child(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(ChildReport, ARunningChildShowsTheProcessorTimeItHasHad) {
    const pid_t spinner = start_child(true), sleeper = start_child(false);
    ASSERT_GT(spinner, 0);
    ASSERT_GT(sleeper, 0);
    // However busy the machine, the spinner gets its half second in the end.
    const std::string stat = "/proc/" + std::to_string(spinner) + "/stat";
    EXPECT_TRUE(poll_until([&] { return processor_seconds(stat_fields(proc_value(stat))) >= 0.5; },
                           std::chrono::milliseconds(10)));
    const std::string spinning = child_state(spinner), sleeping = child_state(sleeper);
    end_child(spinner);
    end_child(sleeper);

    EXPECT_THAT(spinning, ContainsRegex("still runs \\(pid [0-9]+\\), started [0-9.]+ s ago, "
                                        "having had ([1-9]|0\\.[5-9])[0-9.]* s on a processor"));
    EXPECT_THAT(spinning, ContainsRegex("thread [0-9]+ \\([^)]*\\): R, in [^,]*, "
                                        "([1-9]|0\\.[5-9])[0-9.]* s on a processor"));
    EXPECT_THAT(sleeping, HasSubstr("having had 0.0 s on a processor"));
    EXPECT_THAT(sleeping, ContainsRegex("\\): S, in [^,]*, 0\\.0 s on a processor"));
}

} // namespace
