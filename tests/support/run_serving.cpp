/*
 * Runs a program to its end with its standard output captured in a temporary file, pumping the
 * toolkit's events between checks so this process can answer X requests the program makes of it.
 * It returns that output and reports the exit status through *status.
 */
#include "tests/support/run_serving.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char **environ;

std::string run_serving(std::vector<std::string> argv, int *status, int timeout_ms) {
    char path[] = "/tmp/qm_test_run_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "";
    close(fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, path, O_WRONLY | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pointers point into the by-value copy argv, which lives until the function returns, so
    // they stay valid through the spawn.
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(&a[0]);
    args.push_back(nullptr);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int result = -1;
    if (!error) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int wstatus = 0;
        // While the child runs, waitpid with WNOHANG returns 0; each pass yields to wx so requests
        // to this process are served, then sleeps 2 ms.
        while (waitpid(pid, &wstatus, WNOHANG) == 0) {
            // A killed child is reaped here; WIFEXITED is then false, so result stays -1.
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
                break;
            }
            wxTheApp->Yield(true);
            usleep(2000);
        }
        if (WIFEXITED(wstatus)) result = WEXITSTATUS(wstatus);
    }
    if (status) *status = result;
    std::string out;
    // Read only once the child has ended, so the file holds everything it wrote.
    if (FILE *f = fopen(path, "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        fclose(f);
    }
    unlink(path);
    return out;
}
