// What a failed program test says of a program that still runs: its age and
// the processor time it has had, whole and by thread, so that a program a
// busy machine kept waiting is told from one that works on and on.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/child_report.h"
#include "tests/support/poll_until.h"

namespace {

using testing::ContainsRegex;

// A child that spins or sleeps until killed, once it has told it is past
// the fork's own work.
pid_t start_child(bool spin) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        close(ready[1]);
        volatile unsigned long turns = 0;
        for (;;)
            spin ? (void)++turns : (void)pause();
    }
    close(ready[1]);
    char byte = 0;
    const bool told = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    return told ? pid : -1;
}

void end_child(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The processor time a report shows, or -1 when it shows none.
double shown_seconds(const std::string &report) {
    const std::string before = "having had ";
    const size_t at = report.find(before);
    return at == std::string::npos ? -1 : std::stod(report.substr(at + before.size()));
}

// The stat fields of a child's own thread, the one that spins or sleeps.
// The process's figures count every thread: under ThreadSanitizer a forked
// child has a thread of the sanitizer's too, which wakes ten times a second.
std::vector<std::string> own_thread_stat(pid_t pid) {
    const std::string id = std::to_string(pid);
    return stat_fields(proc_value("/proc/" + id + "/task/" + id + "/stat"));
}

double seconds_of(pid_t pid) {
    return processor_seconds(own_thread_stat(pid));
}

TEST(ChildReport, ARunningChildShowsTheProcessorTimeItHasHad) {
    const pid_t spinner = start_child(true), sleeper = start_child(false);
    ASSERT_GT(spinner, 0);
    ASSERT_GT(sleeper, 0);
    // The fork's own work may bill the sleeper a tick or two on a loaded
    // machine: it is told from the spinner by its thread's time standing still.
    EXPECT_TRUE(poll_until([&] {
        const std::vector<std::string> fields = own_thread_stat(sleeper);
        return !fields.empty() && fields[0] == "S";
    }));
    const double slept_from = seconds_of(sleeper);
    // However busy the machine, the spinner gets its half second in the end.
    EXPECT_TRUE(poll_until([&] { return seconds_of(spinner) >= 0.5; }));
    const std::string spinning = child_state(spinner), sleeping = child_state(sleeper);
    const double slept_to = seconds_of(sleeper);
    end_child(spinner);
    end_child(sleeper);

    EXPECT_THAT(spinning, ContainsRegex("still runs \\(pid [0-9]+\\), started [0-9.]+ s ago, "
                                        "having had ([1-9]|0\\.[5-9])[0-9.]* s on a processor"));
    EXPECT_THAT(spinning, ContainsRegex("thread [0-9]+ \\([^)]*\\): R, in [^,]*, "
                                        "([1-9]|0\\.[5-9])[0-9.]* s on a processor"));
    EXPECT_THAT(sleeping, ContainsRegex("still runs \\(pid [0-9]+\\), started [0-9.]+ s ago, "
                                        "having had [0-9.]+ s on a processor"));
    EXPECT_LT(shown_seconds(sleeping), 0.5) << sleeping;
    EXPECT_EQ(slept_from, slept_to) << "the sleeper worked while it should have slept";
    EXPECT_THAT(sleeping, ContainsRegex("\\): S, in [^,]*, [0-9.]+ s on a processor"));
}

} // namespace
