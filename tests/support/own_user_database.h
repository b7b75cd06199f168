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
    // Empty when a child enters and finds itself in the folder; otherwise
    // why not. *refused tells whether the machine refused the chroot (EPERM:
    // no right to it here), the one reason a test may skip for; any other
    // failure is the helper's, and fails the test.
    std::string why_not_enterable(bool *refused) const {
        *refused = false;
        struct stat own;
        if (stat(root.c_str(), &own) != 0) return "its folder " + root + " is gone";
        const int unexplained = 250, elsewhere = 251;
        const int outcome = run_guarded([&] {
            errno = 0;
            if (!enter()) return errno > 0 && errno < unexplained ? errno : unexplained;
            struct stat now;
            return stat("/etc/nsswitch.conf", &now) == 0 && stat("/", &now) == 0 &&
                           now.st_dev == own.st_dev && now.st_ino == own.st_ino
                       ? 0
                       : elsewhere;
        });
        if (outcome == 0) return "";
        *refused = outcome == EPERM;
        const std::string what = "a child cannot chroot into a user database of its own (";
        if (outcome == unexplained) return what + "entering it failed, with no error)";
        if (outcome == elsewhere) return what + "it entered, but \"/\" is another folder)";
        if (outcome < 0) return what + "the child did not end)";
        return what + strerror(outcome) + ")";
    }

    const std::string root;

  private:
    void write_file(const std::string &name, const std::string &text) const {
        const std::string path = root + "/etc/" + name;
        write_test_file(path, text);
        chmod(path.c_str(), 0644);
    }
};
