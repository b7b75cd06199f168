#include "tests/net/python_http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "tests/support/own_session.h"

extern char **environ;

python_http_server::python_http_server(const std::string &folder, const std::string &request_log) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    // Request log lines go to stderr; unread, they could fill a pipe.
    posix_spawn_file_actions_addopen(&actions, 2,
                                     request_log.empty() ? "/dev/null" : request_log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Debian's interpreter, which the set-up installs, by its path: a
    // python3 found first on the PATH may be a version manager's wrapper
    // script that starts dozens of shells before the interpreter, which on a
    // loaded machine took longer than the test. Isolated (-I) and without
    // site packages (-S): the standard library is all it needs.
    const char *interpreter = "/usr/bin/python3";
    const char *argv[] = {interpreter,    "-I",   "-S",     "-u",        "-m",
                          "http.server",  "0",    "--bind", "127.0.0.1", "--directory",
                          folder.c_str(), nullptr};
    const own_session session;
    if (posix_spawn(&pid, interpreter, &actions, session.get(), const_cast<char **>(argv),
                    environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    output = pipe_fds[0];
    if (pid < 0) return;
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..." or the
    // end of its output. The limit only ends a hang, and ends it before the
    // test's own limit (300 s) so that the server is stopped.
    std::string said;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd readable = {output, POLLIN, 0};
        if (poll(&readable, 1, 1000) <= 0) continue;
        char buffer[256];
        ssize_t n = read(output, buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, (size_t)n);
        size_t at = said.find(" port ");
        if (at != std::string::npos && said.find('(', at) != std::string::npos) {
            port = atoi(said.c_str() + at + 6);
            break;
        }
    }
}

python_http_server::~python_http_server() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
}
