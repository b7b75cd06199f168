/*
 * Turns a URL into the browser's single argument, starts the browser through vond_spawn_clean and
 * gives the pid to a helper thread that waits for it. vond_browser_child_running counts browsers
 * between launch and reap: it is raised before the spawn and lowered again on each path that
 * leaves no reaper to do it. The server-side helpers log each failure through library_log_message.
 * One checks an image's size; two make an image owner-executable and run it, either in a forked
 * child in a new session or in place of this process.
 */
#include "runtime/browser_launch.h"

#include "runtime/debug_log.h"
#include "runtime/file_size_signal.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/thread.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

std::atomic<int32_t> vond_browser_child_running{0};

namespace {

const char *const default_browser = "firefox";
// Holds the default at first; vond_set_browser_program copies into it, and snprintf cuts a longer
// name to 255 characters.
char browser_program[256] = "firefox";

// Only text is folded to lower case, so prefix must be given in lower case. A text shorter than
// prefix fails at its NUL, which matches no prefix character.
bool starts_with_folded(const char *text, const char *prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text + 32) : *text;
        if (c != *prefix) return false;
    }
    return true;
}

bool is_scheme_char(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// True when text begins with a scheme ("mailto:", "file:", "javascript:").
// "host:8080" is a host and port, not a scheme.
bool has_scheme(const char *text) {
    int i = 0;
    while (text[i] && is_scheme_char(text[i], i == 0))
        ++i;
    if (i == 0 || text[i] != ':') return false;
    return !(text[i + 1] >= '0' && text[i + 1] <= '9');
}

void log_errno(int error) {
    char line[80];
    std::snprintf(line, sizeof line, "vond_http_fork() failed with errno %d.", error);
    library_log_message(line, vond_log_error, vond_log_utilities);
}

// Waits for one browser child so it never lingers as a zombie. The SIGCHLD
// handler leaves children outside its table alone, so this is the only wait.
void reap_browser(void *argument) {
    // The pid travels through the thread's void pointer as a pointer-sized integer.
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(argument));
    int status = 0;
    // A wait cut short by a signal is retried, so the count is lowered only after the child has
    // really been reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    vond_browser_child_running.fetch_sub(1);
}

} // namespace

void vond_set_browser_program(const char *program) {
    if (!program || !*program) program = default_browser;
    std::snprintf(browser_program, sizeof browser_program, "%s", program);
}

const char *vond_get_browser_program() {
    return browser_program;
}

int vond_browser_url_argument(const char *url, vond_fixed_string &out) {
    if (!url || !*url) return 0;
    if (starts_with_folded(url, "http://") || starts_with_folded(url, "https://")) {
        out.append(url);
        return 1;
    }
    if (has_scheme(url)) return 0;
    out.append("http://");
    out.append(url);
    return 1;
}

int vond_spawn_clean(const char *program, char *const argv[], bool quiet, pid_t *pid) {
    // The attribute and action objects are destroyed whatever posix_spawnp returns.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // The signal mask was set into attributes while signals was still empty. The same set is now
    // filled for the defaults: every signal that vond_add_ignored_signals adds, plus SIGCHLD and
    // SIGPIPE, goes back to default handling in the child.
    vond_add_ignored_signals(&signals);
    sigaddset(&signals, SIGCHLD);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors 3 and up are closed in the child, so only the standard streams carry over.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const int error = posix_spawnp(pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

int vond_http_fork(const char *url) {
    vond_fixed_string argument;
    argument.clear();
    if (!vond_browser_url_argument(url, argument)) {
        library_log_message("vond_http_fork() refused a URL that is not http or https.",
                            vond_log_misuse, vond_log_utilities);
        return 0;
    }
    if (argument.length() >= 6000) {
        library_log_message("vond_http_fork() refused an overlong URL.", vond_log_misuse,
                            vond_log_utilities);
        return 0;
    }

    // The URL is one argv element and no shell is involved, so spaces or shell characters in it
    // are never parsed.
    char *argv[3] = {browser_program, const_cast<char *>(argument.text()), nullptr};

    // Raised before the spawn, so the count covers the child from the moment it exists. The spawn
    // failure below and a failed reaper thread each lower it again.
    vond_browser_child_running.fetch_add(1);
    pid_t pid = -1;
    int error = vond_spawn_clean(browser_program, argv, false, &pid);
    if (error != 0) {
        vond_browser_child_running.fetch_sub(1);
        log_errno(error);
        return 0;
    }
    if (!vond_thread_create("browser reaper", reap_browser,
                            reinterpret_cast<void *>(static_cast<intptr_t>(pid)))) {
        // Without a reaper the browser stays a zombie until we exit: better
        // than freezing the game for as long as the browser runs.
        vond_browser_child_running.fetch_sub(1);
    }
    return 1;
}

int vond_is_boot_file_bad(const char *path) {
    vond_fixed_string line;
    line.clear();
    // A NULL path is treated like a file that cannot be opened.
    FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        line.append("vond_is_boot_file_bad() - cannot open image file '");
        line.append(path);
        line.append("'.");
        library_log_message(line.text(), vond_log_error, vond_log_utilities);
        return 1;
    }
    // A size that cannot be read stays -1 and so counts as too small.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::fclose(file);
    if (size < 100) {
        line.append("vond_is_boot_file_bad() - image '");
        line.append(path);
        line.append("' is too small to be valid.");
        library_log_message(line.text(), vond_log_error, vond_log_utilities);
        return 1;
    }
    return 0;
}

namespace {

void log_exec_error(const char *what, int result, int error, const char *path) {
    char head[160];
    std::snprintf(head, sizeof head, "%s  Return code %d, error code %d.", what, result, error);
    vond_fixed_string line;
    line.clear();
    line.append(head);
    line.append(" Filename: ");
    line.append(path);
    library_log_message(line.text(), vond_log_error, vond_log_utilities);
}

int make_owner_executable(const char *function, const char *path) {
    // 0700 gives the owner read, write and execute and clears every group and other bit. A NULL
    // path is reported with EFAULT, and chmod is not called.
    int result = path ? chmod(path, 0700) : -1;
    if (result == 0) return 1;
    char what[96];
    std::snprintf(what, sizeof what, "Error in %s(), chmod failed.", function);
    log_exec_error(what, result, path ? errno : EFAULT, path);
    return 0;
}

} // namespace

int vond_fork_exec(const char *path, char *const argv[]) {
    if (!make_owner_executable("vond_fork_exec", path)) return 0;
    vond_fixed_string line;
    line.clear();
    line.append("vond_fork_exec() - trying to run image '");
    line.append(path);
    line.append("'");
    library_log_message(line.text(), vond_log_progress, vond_log_utilities);
    // Every stdio stream is flushed before fork; otherwise buffered output would be written twice,
    // once by each process.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "Error in vond_fork_exec(), fork failed.  Return code %d, error code %d.",
                      static_cast<int>(pid), errno);
        library_log_message(text, vond_log_error, vond_log_utilities);
        return 0;
    }
    if (pid == 0) {
        // The child starts a new session of its own, apart from this process's session and
        // terminal.
        setsid();
        sigset_t ignored;
        sigemptyset(&ignored);
        vond_add_ignored_signals(&ignored);
        // Signals that this program ignores would stay ignored across exec, so the child sets them
        // back to default first.
        for (int s = 1; s < NSIG; s++)
            if (sigismember(&ignored, s) == 1) signal(s, SIG_DFL);
        int result = execv(path, argv);
        log_exec_error("Error in vond_fork_exec(), exec failed.", result, errno, path);
        // Never let a copy of this process run on after a failed exec.
        _exit(127);
    }
    return 1;
}

int vond_boot_exec(const char *path, char *const argv[]) {
    if (!make_owner_executable("vond_boot_exec", path)) return 0;
    vond_fixed_string line;
    line.clear();
    line.append("vond_boot_exec() - trying to boot image '");
    line.append(path);
    line.append("'");
    library_log_message(line.text(), vond_log_progress, vond_log_utilities);
    // execv throws away stdio buffers that have not been flushed, so they are flushed first.
    std::fflush(nullptr);
    int result = execv(path, argv);
    // Reached only when execv failed; on success, this process has become the new image.
    log_exec_error("Error in vond_boot_exec(), exec failed.", result, errno, path);
    return 0;
}
