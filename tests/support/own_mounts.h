// Gives a child process mounts of its own, so that a test can lay a small
// tmpfs where a full disk or a missing /proc should be, without touching the
// machine's. Call only in a child process (run_guarded).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

inline bool write_proc_self(const char *name, const char *text) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/%s", name);
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text, strlen(text)) == ssize_t(strlen(text));
    close(fd);
    return written;
}

// A mount namespace of the caller's own, whose mounts never reach the
// parent's. Root gets one directly; another user gets it inside a user
// namespace of its own, where it stays the same user. False where neither
// can be made, or where "/" is no mount point to make private (inside a
// chroot): the test then skips.
inline bool enter_own_mount_namespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        char map[64];
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        snprintf(map, sizeof map, "%u %u 1", unsigned(uid), unsigned(uid));
        if (!write_proc_self("uid_map", map) || !write_proc_self("setgroups", "deny")) return false;
        snprintf(map, sizeof map, "%u %u 1", unsigned(gid), unsigned(gid));
        if (!write_proc_self("gid_map", map)) return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}
