// Opens a web page in the outside browser ("firefox" on the search path by
// default) with the URL as its single argument and no shell. The launch
// returns at once; a helper thread reaps the browser when it ends. Also the
// server side's image checks and exec helpers.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

class vond_fixed_string;

// Number of launched browsers not yet reaped. Lock-free, so safe to read in
// signal context. The launch's own thread is each browser's only reaper.
extern std::atomic<int32_t> vond_browser_child_running;
inline int vond_http_fork_child_running() {
    return vond_browser_child_running.load() > 0;
}

// 1 when the browser was started, 0 when the URL was refused or the program
// could not be started ("vond_http_fork() failed with errno N.").
int vond_http_fork(const char *url);

// The browser program setting; NULL or "" restores "firefox". GUI thread.
void vond_set_browser_program(const char *program);
const char *vond_get_browser_program();

// The argument the browser gets for url: http:// and https:// URLs as they
// are, scheme-less text with "http://" in front. Any other scheme is refused
// (0). The result never starts with '-'.
int vond_browser_url_argument(const char *url, vond_fixed_string &out);

// Starts program (found on the search path) with argv, default signal
// handling, an empty signal mask and none of our descriptors, so nothing of
// ours outlives us in it; quiet gives it /dev/null for its standard streams.
// 0 with *pid, else the error number.
int vond_spawn_clean(const char *program, char *const argv[], bool quiet, pid_t *pid);

// Server side, not used by the client.
// 1 when the image cannot be opened or is under 100 bytes (logged), else 0.
int vond_is_boot_file_bad(const char *path);
// Makes the image owner-executable and runs it in a new session; 1 in the
// parent after a successful fork, else 0.
int vond_fork_exec(const char *path, char *const argv[]);
// Replaces the running process with the image; returns 0 only on failure.
int vond_boot_exec(const char *path, char *const argv[]);
