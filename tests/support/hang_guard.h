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
#include <string>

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

// In a guarded child: gives up root's right to ignore permissions, running
// as unprivileged_test_user (its group too, no others) when the tests run as
// root; as the tests' own user it has nothing to give up. False when it
// cannot.
inline bool drop_root_in_child() {
    return geteuid() != 0 ||
           (setgroups(0, nullptr) == 0 && setgid(gid_t(unprivileged_test_user)) == 0 &&
            setuid(unprivileged_test_user) == 0);
}

// As run_guarded, but the child runs without root's right to ignore
// permissions (drop_root_in_child). 99 when it cannot drop root.
template <class Body> int run_guarded_unprivileged(Body body) {
    return run_guarded([&] { return drop_root_in_child() ? body() : 99; });
}

// As run_guarded, for a body that also hands back a text through its
// argument: the text when the child ended with 0, else how it ended ("(child
// ended with N)", -1 for a signal or a hang) and then the text.
template <class Body> std::string run_guarded_for_text(Body body) {
    int ends[2];
    if (pipe(ends) != 0) return "(no pipe)";
    const int status = run_guarded([&] {
        close(ends[0]);
        std::string text;
        const int result = body(&text);
        return write(ends[1], text.data(), text.size()) == ssize_t(text.size()) ? result : 98;
    });
    close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(got));
    close(ends[0]);
    return status == 0 ? text : "(child ended with " + std::to_string(status) + ") " + text;
}
