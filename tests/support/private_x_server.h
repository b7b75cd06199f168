// An X server of a test's own: the pointer and the primary selection belong
// to a whole X server, so tests that move the pointer or read the selection
// back run in a child of the test program on a private Xvfb, away from the
// tests running beside them. The child's tests see QM_PRIVATE_X set; their
// suites are named *_private, which keeps them out of ctest's list.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/runtime/log_capture.h"
#include "tests/support/child_report.h"
#include "tests/support/poll_until.h"
#include "tests/support/spawn_to_file.h"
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
    // and a client connecting at that moment is refused. No GLX: nothing on
    // it draws with OpenGL (the client turns the toolkit's probe off), and
    // with it the server, and the first toolkit program on it when probing,
    // load the software GL driver: most of their start's work.
    std::vector<const char *> argv{"Xvfb"};
    if (!settings.number.empty()) argv.push_back(settings.number.c_str());
    for (const char *arg : {"-displayfd", "3", "-screen", "0"})
        argv.push_back(arg);
    argv.push_back(settings.screen.c_str());
    for (const char *arg : {"-nolisten", "tcp", "-noreset", "-extension", "GLX"})
        argv.push_back(arg);
    argv.push_back(nullptr);
    const own_session session;
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, session.get(), const_cast<char *const *>(argv.data()),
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

// What a child test program needs on its private display beside the server
// (a window manager): started on display, its files in folder; its pid, or
// -1 when it did not come up, with what it said in *words.
using private_x_stage =
    std::function<pid_t(const std::string &display, const std::string &folder, std::string *words)>;

// A private X server and what its stage started on it.
struct private_display {
    std::string name;
    pid_t server = -1, stage = -1;

    void stop() {
        for (pid_t *p : {&stage, &server}) {
            if (*p <= 0) continue;
            kill(*p, SIGTERM);
            waitpid(*p, nullptr, 0);
            *p = -1;
        }
    }
};

// Starts a private X server (its log in folder) and stage on it. Only what
// did not come up is tried again, up to three times: a server that came up
// is kept for the next try of its stage. The failure shows what each try
// said.
inline testing::AssertionResult start_private_display(private_display *d, const std::string &folder,
                                                      const private_x_stage &stage = nullptr,
                                                      private_x_settings settings = {}) {
    settings.log = folder + "/xvfb.log";
    std::string failures;
    size_t said_before = 0; // what the kept server had said by this try
    d->stop();
    for (int attempt = 1; attempt <= 3; attempt++) {
        if (d->server <= 0) {
            unlink(settings.log.c_str());
            said_before = 0;
            d->server = start_private_x(&d->name, settings);
        }
        std::string words;
        if (d->server > 0 && stage) d->stage = stage(d->name, folder, &words);
        if (d->server > 0 && (!stage || d->stage > 0)) return testing::AssertionSuccess();
        const std::string log = read_file(settings.log);
        const std::string said = log.substr(std::min(said_before, log.size()));
        said_before = log.size();
        failures += "try " + std::to_string(attempt) + ": " +
                    (d->server > 0 ? "the X server " + d->name + " came up, what runs on it did not"
                                   : std::string("the X server did not come up")) +
                    "; the X server said: " + (said.empty() ? "nothing" : "\n" + said) +
                    (words.empty() ? "" : "\n" + words) + "\n";
    }
    d->stop();
    return testing::AssertionFailure() << failures;
}

// How a child ended, in words: "was killed by signal 11 (Segmentation
// fault)" or "ended with status 1".
inline std::string how_it_ended(int status) {
    if (WIFSIGNALED(status))
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

// Runs this test program again, on display, for the tests of filter, its
// output and report going to folder; the environment marks the run private.
// Passes only when it ran at least one test and all of them passed, none
// skipped; else says how it ended and shows what it wrote. It is never run
// again. A child still running at the hang limit, or once given_up() holds,
// is shown where it waits and killed with its process group, so the failure
// comes while ctest's own limit is still far and the child's words are seen.
inline testing::AssertionResult run_privately(const std::string &display, const char *filter,
                                              const std::string &folder,
                                              const std::function<bool()> &given_up = nullptr) {
    const std::string report = folder + "/report.json", output = folder + "/child.out";
    std::string display_env = "DISPLAY=" + display;
    std::string report_arg = "--gtest_output=json:" + report;
    std::string filter_arg = std::string("--gtest_filter=") + filter;
    std::vector<const char *> env{display_env.c_str(), "QM_PRIVATE_X=1"};
    for (char **e = environ; *e; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    env.push_back(nullptr);
    const char *argv[] = {"/proc/self/exe", filter_arg.c_str(), report_arg.c_str(), nullptr};
    const pid_t child = spawn_to_file(const_cast<char *const *>(argv),
                                      const_cast<char *const *>(env.data()), output);
    if (child < 0) return testing::AssertionFailure() << "the child test program did not start";
    int status = 0;
    std::string hung;
    const bool waited_out =
        !poll_until([&] { return child_has_ended(child, &status) || (given_up && given_up()); });
    if (!child_has_ended(child, &status)) {
        hung = (waited_out ? "did not end within the hang limit of " +
                                 std::to_string(hang_limit_ms / 1000) + " s"
                           : std::string("was given up on")) +
               " (tests " + filter + " on " + display +
               ") and was killed with its process group; it " + child_state(child, true);
        // It leads a session of its own, and its group with it.
        kill(-child, SIGKILL);
    }
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!hung.empty())
        return testing::AssertionFailure() << "the child test program " << hung << "it wrote:\n"
                                           << file_tail(output, 20000) << "the X server's log:\n"
                                           << file_tail(folder + "/xvfb.log") << "what ran on it:\n"
                                           << file_tail(folder + "/openbox.log");
    // gtest counts the tests it ran: a filter that ran none passes nothing.
    // A child runs only where its parent has set up what it needs, so a test
    // of it that skipped left its check undone, and no one would see it.
    const std::string counts = read_file(report);
    const bool ran = counts.find("\"tests\": ") != std::string::npos &&
                     counts.find("\"tests\": 0,") == std::string::npos;
    const bool skipped = counts.find("\"result\": \"SKIPPED\"") != std::string::npos;
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (passed && ran && !skipped) return testing::AssertionSuccess();
    const char *left_undone = !passed ? ""
                              : !ran  ? " having run no test"
                                      : " having skipped a test";
    return testing::AssertionFailure()
           << "the child test program " << how_it_ended(status) << left_undone << " (tests "
           << filter << " on " << display << "); it wrote:\n"
           << read_file(output) << "the X server's log:\n"
           << file_tail(folder + "/xvfb.log") << "what ran on it:\n"
           << file_tail(folder + "/openbox.log");
}

// Runs the tests of filter in a child on a private X server with stage
// started on it; only the server or the stage is tried again when it did not
// come up, never the child.
inline testing::AssertionResult run_on_private_x(const char *filter,
                                                 const private_x_stage &stage = nullptr) {
    const std::string folder = make_temp_folder("qm_private_x");
    private_display d;
    testing::AssertionResult result = start_private_display(&d, folder, stage);
    if (result) result = run_privately(d.name, filter, folder);
    d.stop();
    remove_tree(folder);
    return result;
}
