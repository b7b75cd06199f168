// Users and groups a test makes for itself when the tests run as root, for
// players whose group is their own or shared. Every name is
// "qmtest_<pid>_<base>", so that test programs running at once never share
// an entry, and what a program that died left behind is cleared by the next
// one. The tools (useradd, groupadd, gpasswd, userdel) refuse with "cannot
// lock ...; try again later." when another program holds the user
// database's lock past their own short wait; a tool refused so is started
// again once the lock may be free, within the tests' hang limit, and a tool
// that fails otherwise fails the test with its own words. A lock file of
// the tests keeps two test programs from racing for it; it is held only for
// each change, so no test waits for another one to finish.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "tests/support/poll_until.h"
#include "tests/support/spawn_to_file.h"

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
    // when missing); both are base names. A failure carries the tool's words.
    testing::AssertionResult add_user(const std::string &user, const std::string &group) {
        return changing([&] {
            if (!getgrnam(name(group).c_str())) {
                testing::AssertionResult made = run({"groupadd", name(group)});
                if (!made) return made;
            }
            return run(
                {"useradd", "-M", "-N", "-s", "/usr/sbin/nologin", "-g", name(group), name(user)});
        });
    }
    // A group of its own.
    testing::AssertionResult add_group(const std::string &group) {
        return changing([&] { return run({"groupadd", name(group)}); });
    }
    // Lists member among the members of group.
    testing::AssertionResult add_member(const std::string &group, const std::string &member) {
        return changing([&] { return run({"gpasswd", "-a", name(member), name(group)}); });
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
    // Runs a tool (found on the search path) to its end, again while another
    // program holds the lock it needs: waiting for the lock sets the stage,
    // the tool's work is done once.
    static testing::AssertionResult run(const std::vector<std::string> &command) {
        char output[] = "/tmp/qmtest_users_XXXXXX";
        const int fd = mkstemp(output);
        if (fd < 0) return testing::AssertionFailure() << "no file for the tool's output";
        close(fd);
        std::vector<char *> argv;
        for (const std::string &word : command)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        int status = -1;
        std::string words;
        const bool settled = poll_until(
            [&] {
                status = -1;
                const pid_t pid = spawn_to_file(argv.data(), environ, output);
                while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                words = read_file(output);
                return !lock_was_busy(status, words);
            },
            std::chrono::milliseconds(20));
        unlink(output);
        if (settled && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return testing::AssertionSuccess();
        std::string line;
        for (const std::string &word : command)
            line += (line.empty() ? "" : " ") + word;
        testing::AssertionResult failed = testing::AssertionFailure() << line << ": ";
        if (!settled) failed << "the user database stayed locked: ";
        if (status == -1) failed << "(did not start) ";
        return failed << words;
    }
    // The tools' word for a lock another program holds.
    static bool lock_was_busy(int status, const std::string &words) {
        return WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
               words.find("cannot lock") != std::string::npos &&
               words.find("try again later") != std::string::npos;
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
                if (chosen(entry)) {
                    if (table == "passwd")
                        run({"userdel", "-f", entry});
                    else
                        run({"groupdel", entry});
                }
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
