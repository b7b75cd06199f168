// Gives a child process mounts of its own, so that a test can lay a small
// tmpfs where a full disk or a missing /proc should be, without touching the
// machine's. Call only in a child process (run_guarded).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/hang_guard.h"

inline bool write_proc_self(const char *name, const char *text) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/%s", name);
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text, strlen(text)) == ssize_t(strlen(text));
    close(fd);
    return written;
}

// The kernel's refusals of a namespace or a mount to this process here: no
// right to it, none of that kind in this kernel or past its limit, or (for
// a mount) "/" no mount point, inside a chroot. Only these make a test skip.
inline bool mount_refused_here(int error) {
    return error == EPERM || error == EINVAL || error == ENOSYS || error == ENOSPC ||
           error == EUSERS;
}

// A mount namespace of the caller's own, whose mounts never reach the
// parent's. Root gets one directly; another user gets it inside a user
// namespace of its own, where it stays the same user. False where the
// kernel refuses either here (the test then skips); a step of its own that
// fails otherwise ends the child with test_helper_failed.
inline bool enter_own_mount_namespace() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        char map[64];
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            if (mount_refused_here(errno)) return false;
            end_child_helper_failed("unshare of a user and mount namespace");
        }
        snprintf(map, sizeof map, "%u %u 1", unsigned(uid), unsigned(uid));
        if (!write_proc_self("uid_map", map) || !write_proc_self("setgroups", "deny"))
            end_child_helper_failed("mapping the user into its namespace");
        snprintf(map, sizeof map, "%u %u 1", unsigned(gid), unsigned(gid));
        if (!write_proc_self("gid_map", map))
            end_child_helper_failed("mapping the group into its namespace");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return true;
    if (mount_refused_here(errno)) return false;
    end_child_helper_failed("making the mounts private");
}

// A tmpfs named name at target with options (its size), inside the mount
// namespace entered above; false where the kernel refuses it here.
inline bool mount_own_tmpfs(const char *name, const char *target, const char *options) {
    if (mount(name, target, "tmpfs", 0, options) == 0) return true;
    if (errno == EPERM) return false;
    end_child_helper_failed("mounting a tmpfs of its own");
}
