// Every test program runs its tests in a session of its own, as a program
// started from a terminal does, and as the programs the tests start do
// (own_session.h). Linux shares a busy processor out by session first: in
// ctest's session, a test would split one share with every test ctest runs
// beside it, while each build beside ./test has a whole one.
//
// ctest starts a test as the leader of a process group, which cannot make a
// session, so the program forks before anything else runs: the child makes
// the session and runs the tests; this process passes a stop signal on to
// it, and ends as it ended, so ctest sees the tests' own status or signal.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace {

pid_t tests = 0;

void pass_on(int signal) {
    if (tests > 0) kill(tests, signal);
}

__attribute__((constructor(101))) void run_tests_in_a_session_of_their_own() {
    // The thread sanitizer does not take a fork this early well; its suite
    // is short and runs alone.
#if defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
    return;
#endif
    if (getsid(0) == getpid() || setsid() >= 0) return;
    // A SIGCHLD ignored by whoever started us would take the tests' status
    // away; the tests themselves keep it as they were given it.
    struct sigaction given = {}, standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGCHLD, &standard, &given);
    const pid_t child = fork();
    if (child < 0) {
        sigaction(SIGCHLD, &given, nullptr);
        return; // the tests run here, as they would have
    }
    if (child == 0) {
        sigaction(SIGCHLD, &given, nullptr);
        setsid();
        return;
    }
    tests = child;
    struct sigaction passing = {};
    passing.sa_handler = pass_on;
    sigemptyset(&passing.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &passing, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno == EINTR) continue;
        // Without the tests' status, only a failure is true to it.
        dprintf(STDERR_FILENO, "the tests' session: waiting for the tests failed: %s\n",
                strerror(errno));
        _exit(1);
    }
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    const int signal = WTERMSIG(status);
    sigaction(signal, &standard, nullptr);
    sigset_t just_it;
    sigemptyset(&just_it);
    sigaddset(&just_it, signal);
    sigprocmask(SIG_UNBLOCK, &just_it, nullptr);
    raise(signal);
    _exit(128 + signal);
}

} // namespace
