// Users and groups a test makes for itself when the tests run as root, for
// players whose group is their own or shared. Every name begins "qmtest_":
// what a run that died left behind is cleared by the next one before it
// starts. A lock file keeps two test programs from changing the user
// database at once (the tools refuse, rather than wait, while it is busy).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class test_users {
  public:
    // Waits for the lock (root only), then clears leftovers.
    test_users() {
        if (geteuid() != 0) return;
        lock = open("/tmp/qmtest_users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock >= 0) flock(lock, LOCK_EX);
        clear();
    }
    // Removes every user and group of the tests, then lets go of the lock.
    ~test_users() {
        if (geteuid() != 0) return;
        clear();
        if (lock >= 0) close(lock);
    }
    test_users(const test_users &) = delete;
    test_users &operator=(const test_users &) = delete;

    // A user without home folder or login whose primary group is group (made
    // when missing); both names begin "qmtest_". False when it failed.
    bool add_user(const std::string &name, const std::string &group) {
        return run("getent group " + group + " || groupadd " + group) &&
               run("useradd -M -N -s /usr/sbin/nologin -g " + group + " " + name);
    }
    // A group of its own (groupadd with options first, e.g. "-o -g GID -U
    // nobody" for a second entry of a gid); false when it failed.
    bool add_group(const std::string &name, const std::string &options = "") {
        return run("groupadd " + options + " " + name);
    }
    // Lists member among the members of group.
    bool add_member(const std::string &group, const std::string &member) {
        return run("gpasswd -a " + member + " " + group);
    }
    // The user's uid and primary gid; false when there is no such user.
    static bool ids(const std::string &name, uid_t *uid, gid_t *gid) {
        const struct passwd *user = getpwnam(name.c_str());
        if (!user) return false;
        *uid = user->pw_uid;
        *gid = user->pw_gid;
        return true;
    }

  private:
    static bool run(const std::string &command) {
        return system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
    }
    static void clear() {
        run("for u in $(cut -d: -f1 /etc/passwd | grep '^qmtest_'); do userdel -f \"$u\"; done;"
            "for g in $(cut -d: -f1 /etc/group | grep '^qmtest_'); do groupdel \"$g\"; done");
    }

    int lock = -1;
};
