// Runs a piece of a test in a child process that an alarm ends after 120 s,
// so code that hangs fails the test instead of stopping the run. The alarm
// only guards against a hang; it decides nothing else.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tests/support/poll_until.h"

// The body's result (0-255) as the child's exit status; -1 when the child
// could not start or was killed (a hang ends in SIGALRM).
template <class Body> int run_guarded(Body body) {
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        signal(SIGALRM, SIG_DFL);
        alarm(hang_limit_ms / 1000);
        _exit(body() & 0xff);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child's status when a test helper's own step failed where the machine
// allows that step: a fault of the helper, never a reason to skip. No test
// expects it, so the test fails; the helper said why on standard error.
const int test_helper_failed = 126;
[[noreturn]] inline void end_child_helper_failed(const char *step) {
    fprintf(stderr, "test helper: %s failed (%s)\n", step, strerror(errno));
    _exit(test_helper_failed);
}

// The user id an unprivileged child runs as when the tests run as root
// ("nobody"); what it must reach has to be given to it first.
const uid_t unprivileged_test_user = 65534;

// As run_guarded, but the child runs without root's right to ignore
// permissions: as unprivileged_test_user (its group too, no others) when the
// tests run as root, else as the tests' own user. 99 when it cannot drop root.
template <class Body> int run_guarded_unprivileged(Body body) {
    return run_guarded([&] {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(gid_t(unprivileged_test_user)) != 0 ||
             setuid(unprivileged_test_user) != 0))
            return 99;
        return body();
    });
}
