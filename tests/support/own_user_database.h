// A user database of a test's own: a folder holding etc/passwd, etc/group
// and an etc/nsswitch.conf that reads only those files. A child process that
// enters it (chroot) looks users and groups up there alone, whatever other
// programs do to the machine's /etc meanwhile: useradd and its kin replace
// /etc/passwd by rename, which drops even a bind mount laid over it. The
// files module is part of glibc itself, so nothing else is needed inside.
// Entering needs root, and works inside a chroot too.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/hang_guard.h"
#include "tests/support/test_files.h"

class own_user_database {
  public:
    // root: a folder of the test's own, which becomes the child's "/"; any
    // user may pass through it, so that a player the child drops to reaches
    // what the test lays inside.
    explicit own_user_database(const std::string &root) : root(root) {
        chmod(root.c_str(), 0755);
        write_file("nsswitch.conf", "passwd: files\ngroup: files\n");
        chmod((root + "/etc").c_str(), 0755);
    }

    // The user and group files, as lines of /etc/passwd and /etc/group.
    void write(const std::string &users, const std::string &groups) const {
        write_file("passwd", users);
        write_file("group", groups);
    }

    // In a child process: makes the folder its "/". False (errno set) when it
    // cannot.
    bool enter() const { return chroot(root.c_str()) == 0 && chdir("/") == 0; }
    // Empty when a child can enter; otherwise why not, for a skip.
    std::string why_not_enterable() const {
        const int error = run_guarded([&] { return enter() ? 0 : errno; });
        if (error == 0) return "";
        return "cannot chroot into a user database of its own (" +
               std::string(error > 0 ? strerror(error) : "the child did not end") + ")";
    }

    const std::string root;

  private:
    void write_file(const std::string &name, const std::string &text) const {
        const std::string path = root + "/etc/" + name;
        write_test_file(path, text);
        chmod(path.c_str(), 0644);
    }
};
