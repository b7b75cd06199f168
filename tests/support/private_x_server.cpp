#include "tests/support/private_x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

pid_t start_private_x(std::string *display) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    // The write end must not be fd 3 itself: a dup2 onto the same number
    // keeps close-on-exec, and Xvfb could not write its display number.
    int writer = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
    close(fds[1]);
    if (writer < 0) {
        close(fds[0]);
        return -1;
    }
    fds[1] = writer;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: a probe that connects and leaves must not reset the server
    // under a client that is connecting at that moment.
    const char *argv[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                          "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char *const *>(argv), environ))
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // Read up to the newline: Xvfb writes the number and the newline apart,
    // and a pipe closed in between kills it.
    char number[32] = {};
    size_t got = 0;
    while (pid > 0 && got < sizeof(number) - 1 && !memchr(number, '\n', got)) {
        ssize_t n = read(fds[0], number + got, sizeof(number) - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fds[0]);
    if (!memchr(number, '\n', got)) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    *display = ":" + std::string(number, strcspn(number, "\n"));
    return pid;
}
