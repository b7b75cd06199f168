/* gui_stall_probe: an LD_PRELOAD shim for the whole-program flood benchmark.
 * It wraps poll() and, on the main thread, measures each stretch between the
 * toolkit's event loop returning from its poll and entering the next one: the
 * time the GUI thread spent on one round of work (a timer tick, a paint) while
 * input waited. The event loop's polls are told apart from the sockets' own
 * zero-timeout polls by the event loop's wake-up eventfd in the set.
 *
 * QM_STALL_PROBE_LOG names a file that gets one line per stretch of at least
 * 1 ms: "<return ns> <next entry ns>" on CLOCK_MONOTONIC. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int (*real_poll)(struct pollfd *, nfds_t, int);
static signed char fd_kind[4096]; /* 0 unknown, 1 eventfd, 2 other */
static int64_t last_return;
static int log_fd = -2;

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int is_eventfd(int fd) {
    if (fd < 0 || fd >= 4096) return 0;
    if (!fd_kind[fd]) {
        char path[64], target[128];
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(path, target, sizeof target - 1);
        target[n > 0 ? n : 0] = 0;
        fd_kind[fd] = strstr(target, "eventfd") ? 1 : 2;
    }
    return fd_kind[fd] == 1;
}

int poll(struct pollfd *fds, nfds_t count, int timeout) {
    if (!real_poll) real_poll = (int (*)(struct pollfd *, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    int event_loop = 0;
    if (syscall(SYS_gettid) == getpid())
        for (nfds_t i = 0; i < count; i++)
            if (is_eventfd(fds[i].fd)) event_loop = 1;
    if (!event_loop) return real_poll(fds, count, timeout);
    int64_t entry = now_ns();
    if (log_fd == -2) {
        const char *name = getenv("QM_STALL_PROBE_LOG");
        log_fd = name ? open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (last_return && entry - last_return >= 1000000 && log_fd >= 0) {
        char line[64];
        int n =
            snprintf(line, sizeof line, "%lld %lld\n", (long long)last_return, (long long)entry);
        if (write(log_fd, line, (size_t)n) < 0) log_fd = -1;
    }
    int rc = real_poll(fds, count, timeout);
    last_return = now_ns();
    return rc;
}
