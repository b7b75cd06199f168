// Users and groups a test makes for itself when the tests run as root, for
// players whose group is their own or shared. Every name is
// "qmtest_<pid>_<base>", so that test programs running at once never share
// an entry, and what a program that died left behind is cleared by the next
// one. A lock file keeps two programs from changing the user database at
// once (the tools refuse, rather than wait, while it is busy); it is held
// only for each change, so no test waits for another one to finish.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class test_users {
  public:
    // Clears what programs that are gone left behind (root only).
    test_users() {
        if (geteuid() != 0) return;
        lock = open("/tmp/qmtest_users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        changing([] { clear_if(left_behind); });
    }
    // Removes this program's users and groups.
    ~test_users() {
        if (geteuid() != 0) return;
        changing([] { clear_if(ours); });
        if (lock >= 0) close(lock);
    }
    test_users(const test_users &) = delete;
    test_users &operator=(const test_users &) = delete;

    // The full name of base for this program: "qmtest_<pid>_<base>".
    static std::string name(const std::string &base) {
        return prefix + std::to_string(getpid()) + "_" + base;
    }
    // A user without home folder or login whose primary group is group (made
    // when missing); both are base names. False when it failed.
    bool add_user(const std::string &user, const std::string &group) {
        return changing([&] {
            return run("getent group " + name(group) + " || groupadd " + name(group)) &&
                   run("useradd -M -N -s /usr/sbin/nologin -g " + name(group) + " " + name(user));
        });
    }
    // A group of its own (groupadd with options first, e.g. "-o -g GID -U
    // nobody" for a second entry of a gid); false when it failed.
    bool add_group(const std::string &group, const std::string &options = "") {
        return changing([&] { return run("groupadd " + options + " " + name(group)); });
    }
    // Lists member among the members of group.
    bool add_member(const std::string &group, const std::string &member) {
        return changing([&] { return run("gpasswd -a " + name(member) + " " + name(group)); });
    }
    // The uid and primary gid of the user of this base name; false when there
    // is no such user.
    static bool ids(const std::string &base, uid_t *uid, gid_t *gid) {
        const struct passwd *user = getpwnam(name(base).c_str());
        if (!user) return false;
        *uid = user->pw_uid;
        *gid = user->pw_gid;
        return true;
    }

  private:
    // Holds the lock on the user database while it lives.
    struct holding {
        explicit holding(int fd) : fd(fd) {
            if (fd >= 0) flock(fd, LOCK_EX);
        }
        ~holding() {
            if (fd >= 0) flock(fd, LOCK_UN);
        }
        int fd;
    };
    // Runs change with the lock held; what it returned.
    template <class Change> auto changing(Change change) -> decltype(change()) {
        holding held(lock);
        return change();
    }
    static bool run(const std::string &command) {
        return system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
    }
    // An entry of this program.
    static bool ours(const std::string &entry) { return entry.rfind(name(""), 0) == 0; }
    // An entry of a program that is no longer running, or of no program.
    static bool left_behind(const std::string &entry) {
        const char *digits = entry.c_str() + sizeof prefix - 1;
        char *end = nullptr;
        const long pid = strtol(digits, &end, 10);
        if (end == digits || *end != '_' || pid <= 0) return true;
        return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    }
    // Removes every "qmtest_" user, then group, that chosen picks.
    static void clear_if(bool (*chosen)(const std::string &)) {
        for (const std::string table : {"passwd", "group"})
            for (const std::string &entry : listed("/etc/" + table))
                if (chosen(entry)) run((table == "passwd" ? "userdel -f " : "groupdel ") + entry);
    }
    // The "qmtest_" names of a user or group file.
    static std::vector<std::string> listed(const std::string &file) {
        std::vector<std::string> names;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) names.push_back(line.substr(0, line.find(':')));
        return names;
    }

    static constexpr char prefix[] = "qmtest_";
    int lock = -1;
};
