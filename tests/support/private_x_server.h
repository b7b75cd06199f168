// An X server of a test's own: the pointer and the primary selection belong
// to a whole X server, so tests that move the pointer or read the selection
// back run in a child of the test program on a private Xvfb, away from the
// tests running beside them. The child's tests see QM_PRIVATE_X set.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/x11_window_state.h"
#include "tests/support/x_display_number.h"

extern char **environ;

// Turns key repeat off on display. xdotool holds each key between its press
// and its release; on a busy machine that can pass the repeat delay, and the
// key would be typed twice. The setting outlives this connection (-noreset).
inline bool keys_do_not_repeat(const std::string &display) {
    xlib_functions &x = x11_calls();
    if (!x.load()) return false;
    Display *connection = x.open_display(display.c_str());
    if (!connection) return false;
    x.auto_repeat_off(connection);
    x.sync(connection, False);
    x.close_display(connection);
    return true;
}

// How a private X server starts.
struct private_x_settings {
    std::string number;                 // ":N", or "" for the first free display
    std::string screen = "1024x768x24"; // its screen's size and depth
    std::string log = "/dev/null";      // where its messages go (appended)
};

// Starts Xvfb, its keys not repeating, and waits until it takes clients;
// returns its pid and the display name, or -1.
inline pid_t start_private_x(std::string *display, const private_x_settings &settings = {}) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, settings.log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // -noreset: without it the server resets when its last client leaves,
    // and a client connecting at that moment is refused.
    std::vector<const char *> argv{"Xvfb"};
    if (!settings.number.empty()) argv.push_back(settings.number.c_str());
    for (const char *arg : {"-displayfd", "3", "-screen", "0"})
        argv.push_back(arg);
    argv.push_back(settings.screen.c_str());
    for (const char *arg : {"-nolisten", "tcp", "-noreset"})
        argv.push_back(arg);
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char *const *>(argv.data()),
                     environ))
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char number[32] = {};
    ssize_t n = pid > 0 ? read_display_number(fds[0], number, sizeof number) : -1;
    close(fds[0]);
    if (n > 0) *display = ":" + std::string(number, strcspn(number, "\n"));
    // Turning the repeat off is the first client, so a server that takes
    // none counts as not started.
    if (n <= 0 || !keys_do_not_repeat(*display)) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    return pid;
}

// Runs this test program again, on display, for the tests of filter; the
// environment marks the run private. Answers the exit status, or -1 when the
// child never got to run its tests (no report written).
inline int run_privately(const std::string &display, const char *filter) {
    char report[] = "/tmp/qm_private_xXXXXXX";
    int fd = mkstemp(report);
    if (fd < 0) return -1;
    close(fd);
    unlink(report);
    std::string display_env = "DISPLAY=" + display;
    std::string output = std::string("--gtest_output=json:") + report;
    std::string filter_arg = std::string("--gtest_filter=") + filter;
    std::vector<const char *> env{display_env.c_str(), "QM_PRIVATE_X=1"};
    for (char **e = environ; *e; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    env.push_back(nullptr);
    const char *argv[] = {"/proc/self/exe", filter_arg.c_str(), output.c_str(), nullptr};
    pid_t child = -1;
    int status = -1;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, const_cast<char *const *>(argv),
                    const_cast<char *const *>(env.data())) == 0)
        waitpid(child, &status, 0);
    bool reported = access(report, F_OK) == 0;
    unlink(report);
    if (!reported) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Runs the tests of filter in a child on a private X server, trying a new
// server when one fails to come up. Answers the child's exit status, or -1.
inline int run_on_private_x(const char *filter) {
    int result = -1;
    for (int attempt = 0; attempt < 3 && result < 0; ++attempt) {
        std::string display;
        pid_t x = start_private_x(&display);
        if (x <= 0) continue;
        result = run_privately(display, filter);
        kill(x, SIGTERM);
        waitpid(x, nullptr, 0);
    }
    return result;
}
