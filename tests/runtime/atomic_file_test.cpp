#include "runtime/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/file_size_signal.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/own_mounts.h"
#include "tests/support/syscall_faults.h"
#include "tests/support/test_files.h"

namespace {

class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_folder("atomic");
        path = dir + "/saved.cfg";
        write_old("old contents\n");
    }
    void TearDown() override { remove_tree(dir); }

    void write_old(const std::string &text) {
        FILE *file = fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(text.c_str(), file);
        fclose(file);
    }
    // The names in the folder.
    std::set<std::string> names() const { return folder_names(dir); }

    std::string dir, path;
};

const vond_atomic_temp_name both_namings[] = {vond_atomic_temp_unique, vond_atomic_temp_fixed};

TEST_F(AtomicFile, SaveReplacesTheFileWholeAndMakesNewFiles0600WithNoTemporaryLeft) {
    for (vond_atomic_temp_name naming : both_namings) {
        SCOPED_TRACE(naming);
        const mode_t old_umask = umask(0);
        vond_atomic_file file;
        ASSERT_EQ(file.open(path.c_str(), naming), 1);
        EXPECT_EQ(file.write("new ", 4), 1);
        EXPECT_EQ(file.write("contents\n", 9), 1);
        EXPECT_EQ(read_file(path), "old contents\n"); // nothing visible before the rename
        ASSERT_EQ(file.finish(), 1);
        EXPECT_TRUE(file.finished());
        ASSERT_EQ(file.replace(), 1);
        umask(old_umask);
        EXPECT_EQ(read_file(path), "new contents\n");
        EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
        write_old("old contents\n");

        const std::string fresh = dir + "/fresh.cfg";
        umask(0);
        ASSERT_EQ(file.open(fresh.c_str(), naming), 1);
        ASSERT_EQ(file.finish(), 1);
        ASSERT_EQ(file.replace(), 1);
        umask(old_umask);
        struct stat st;
        ASSERT_EQ(stat(fresh.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(unlink(fresh.c_str()), 0);
    }
}

// The disk fills (here: the file-size limit) mid-save: the old file stays
// and the temporary goes.
TEST_F(AtomicFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    for (vond_atomic_temp_name naming : both_namings) {
        SCOPED_TRACE(naming);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            vond_ignore_file_size_signal(); // as the program does from start-up
            struct rlimit limit = {100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string big(4096, 'x');
            vond_atomic_file file;
            if (!file.open(path.c_str(), naming)) _exit(2);
            int wrote = file.write(big.data(), big.size());
            int later = file.write("y", 1); // fails too, though it would fit
            _exit(wrote == 0 && later == 0 && file.finish() == 0 && !file.finished() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_file(path), "old contents\n");
        EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
    }
}

TEST_F(AtomicFile, AbandonedOrUnrenamableSaveRemovesItsTemporary) {
    for (vond_atomic_temp_name naming : both_namings) {
        SCOPED_TRACE(naming);
        {
            vond_atomic_file file;
            ASSERT_EQ(file.open(path.c_str(), naming), 1);
            file.write("half", 4);
        }
        {
            vond_atomic_file file;
            ASSERT_EQ(file.open(path.c_str(), naming), 1);
            file.write("done", 4);
            ASSERT_EQ(file.finish(), 1);
        }
        EXPECT_EQ(read_file(path), "old contents\n");
        EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});

        // A folder where the file should be cannot be renamed over.
        std::string folder = dir + "/folder.cfg";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        vond_atomic_file file;
        ASSERT_EQ(file.open(folder.c_str(), naming), 1);
        file.write("x", 1);
        ASSERT_EQ(file.finish(), 1);
        EXPECT_EQ(file.replace(), 0);
        EXPECT_FALSE(file.finished());
        EXPECT_EQ(names(), (std::set<std::string>{"folder.cfg", "saved.cfg"}));
        rmdir(folder.c_str());
    }
}

// The fixed temporary is made afresh: a link, a hard link to another file
// or a FIFO at its name is removed, never written through or waited on.
TEST_F(AtomicFile, WhatStandsAtTheFixedTemporaryIsNeverWrittenThrough) {
    const std::string other = dir + "/other", elsewhere = dir + "/elsewhere";
    const std::string temporary = path + ".new";
    struct {
        const char *name;
        int (*lay)(const std::string &at, const std::string &other, const std::string &elsewhere);
    } cases[] = {
        {"a symbolic link",
         [](const std::string &at, const std::string &, const std::string &elsewhere) {
             return symlink(elsewhere.c_str(), at.c_str());
         }},
        {"a hard link to another file",
         [](const std::string &at, const std::string &other, const std::string &) {
             return link(other.c_str(), at.c_str());
         }},
        {"a FIFO", [](const std::string &at, const std::string &,
                      const std::string &) { return mkfifo(at.c_str(), 0600); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_old("old contents\n");
        write_test_file(other, "someone else's");
        ASSERT_EQ(c.lay(temporary, other, elsewhere), 0);
        int saved = run_guarded([&] {
            vond_atomic_file file;
            return file.open(path.c_str(), vond_atomic_temp_fixed) && file.write("new\n", 4) &&
                           file.finish() && file.replace()
                       ? 0
                       : 1;
        });
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(read_file(path), "new\n");
        EXPECT_EQ(read_file(other), "someone else's");
        EXPECT_EQ(names(), (std::set<std::string>{"other", "saved.cfg"}));
    }
}

// A name that does not fit is refused instead of cut.
TEST_F(AtomicFile, OverlongNamesAreRefused) {
    vond_atomic_file file;
    // The path itself fits; with the fixed temporary's ending it would not.
    std::string long_path = dir + "/";
    long_path += std::string(vond_fixed_string::capacity - 3 - long_path.size(), 'a');
    EXPECT_EQ(file.open(long_path.c_str(), vond_atomic_temp_fixed), 0);
    long_path += "aaaa";
    EXPECT_EQ(file.open(long_path.c_str(), vond_atomic_temp_unique), 0);
    EXPECT_EQ(file.open(nullptr, vond_atomic_temp_unique), 0);
    EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
}

// The unique temporary has a form of its own, beside the file and as short
// whatever the file's name: a name at the 255-byte limit is saved, and no
// file a player keeps has the form a sweep of leftovers looks for.
TEST_F(AtomicFile, UniqueTemporaryHasAFormOfItsOwnThatFitsAnyName) {
    const std::string longest = std::string(251, 'a') + ".cfg";
    ASSERT_EQ(longest.size(), 255u);
    vond_atomic_file file;
    ASSERT_EQ(file.open((dir + "/" + longest).c_str(), vond_atomic_temp_unique), 1);
    std::string temporary = file.temp_path();
    ASSERT_EQ(temporary.rfind(dir + "/", 0), 0u);
    EXPECT_TRUE(vond_atomic_file::is_unique_temp_name(temporary.c_str() + dir.size() + 1))
        << temporary;
    EXPECT_EQ(file.write("longest\n", 8), 1);
    ASSERT_EQ(file.finish(), 1);
    ASSERT_EQ(file.replace(), 1);
    EXPECT_EQ(read_file(dir + "/" + longest), "longest\n");
    EXPECT_EQ(names(), (std::set<std::string>{longest, "saved.cfg"}));

    for (const char *name : {".vond-save-Ab12Cd.tmp", ".vond-save-000000.tmp"})
        EXPECT_EQ(vond_atomic_file::is_unique_temp_name(name), 1) << name;
    for (const char *name :
         {"quellmoor.cfg.backup", "Ayla.cfg.before", "Ayla.cfg.241214", "Ayla.cfg.Ab12Cd",
          ".vond-save-Ab12C.tmp", ".vond-save-Ab12Cde.tmp", ".vond-save-Ab-2Cd.tmp",
          ".vond-save-Ab12Cd.tm", "x.vond-save-Ab12Cd.tmp", ".vond-save-Ab12Cd.tmp.bad",
          ".vond-save-Ab12Cd.cfg"})
        EXPECT_EQ(vond_atomic_file::is_unique_temp_name(name), 0) << name;
    // A character that is no letter or digit, in any place of the random part.
    const std::string form = ".vond-save-Ab12Cd.tmp";
    const size_t random_at = form.find("Ab12Cd");
    for (size_t place = 0; place < 6; place++) {
        for (char odd : {'-', '.', '_', ' ', '\xe9'}) {
            std::string name = form;
            name[random_at + place] = odd;
            EXPECT_EQ(vond_atomic_file::is_unique_temp_name(name.c_str()), 0) << name;
        }
    }
}

// Saved through a link to a regular file, as a player keeps settings in a
// dotfiles folder: the link stays and its target is replaced by way of a
// temporary beside the target. A link to anything else is replaced itself,
// without waiting on a FIFO.
TEST_F(AtomicFile, SaveThroughALinkKeepsTheLinkAndReplacesItsTarget) {
    const std::string dotfiles = make_temp_folder("atomic_dotfiles");
    const std::string target = dotfiles + "/Ayla.cfg", link_path = dir + "/Ayla.cfg";
    write_test_file(target, "old target\n");
    ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
    for (vond_atomic_temp_name naming : both_namings) {
        SCOPED_TRACE(naming);
        vond_atomic_file file;
        ASSERT_EQ(file.open(link_path.c_str(), naming, vond_atomic_follow_link), 1);
        EXPECT_EQ(std::string(file.temp_path()).rfind(dotfiles + "/", 0), 0u) << file.temp_path();
        EXPECT_EQ(file.write("new target\n", 11), 1);
        ASSERT_EQ(file.finish(), 1);
        ASSERT_EQ(file.replace(), 1);
        char linked[4096] = {};
        ASSERT_GT(readlink(link_path.c_str(), linked, sizeof linked - 1), 0);
        EXPECT_EQ(std::string(linked), target);
        EXPECT_EQ(read_file(target), "new target\n");
        EXPECT_EQ(names(), (std::set<std::string>{"Ayla.cfg", "saved.cfg"}));
        write_test_file(target, "old target\n");
    }

    const std::string fifo = dotfiles + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(unlink(link_path.c_str()), 0);
    ASSERT_EQ(symlink(fifo.c_str(), link_path.c_str()), 0);
    int saved = run_guarded([&] {
        vond_atomic_file file;
        return file.open(link_path.c_str(), vond_atomic_temp_unique, vond_atomic_follow_link) &&
                       file.write("x", 1) && file.finish() && file.replace()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(saved, 0);
    struct stat st;
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    remove_tree(dotfiles);
}

struct save_result {
    int opened = 0, written = 0, replaced = 0;
};

save_result save(const std::string &path, vond_atomic_temp_name naming, int flags,
                 const std::string &bytes) {
    save_result r;
    vond_atomic_file file;
    r.opened = file.open(path.c_str(), naming, flags);
    r.written = r.opened && file.write(bytes.data(), bytes.size()) && file.finish();
    r.replaced = r.written && file.replace();
    return r;
}

// A player's 0644 or 0640 file (or a link's target) keeps its mode and
// group when it is saved; a new file is 0600 (above).
TEST_F(AtomicFile, ReplacementTakesTheModeAndGroupOfTheFileItReplaces) {
    const std::string dotfiles = make_temp_folder("atomic_dotfiles");
    const std::string target = dotfiles + "/linked.cfg", link_path = dir + "/linked.cfg";
    ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
    // Only root may give a file a group it is not in.
    const gid_t group = geteuid() == 0 ? 54321 : getegid();
    const std::string files[][2] = {{path, path}, {link_path, target}};
    for (vond_atomic_temp_name naming : both_namings) {
        for (mode_t mode : {0644, 0640, 0604}) {
            for (const auto &file : files) {
                SCOPED_TRACE(file[0] + " " + std::to_string(naming) + " " + std::to_string(mode));
                write_test_file(file[1], "old\n");
                ASSERT_EQ(chmod(file[1].c_str(), mode), 0);
                ASSERT_EQ(chown(file[1].c_str(), uid_t(-1), group), 0);
                save_result r = save(file[0], naming, vond_atomic_follow_link, "new\n");
                ASSERT_EQ(r.replaced, 1);
                EXPECT_EQ(read_file(file[1]), "new\n");
                struct stat st;
                ASSERT_EQ(lstat(file[1].c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(st.st_mode & 0777, mode);
                EXPECT_EQ(st.st_gid, group);
            }
        }
    }
    struct stat st;
    ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    remove_tree(dotfiles);
}

// A user who cannot give the replacement the old file's group (one they are
// not in) leaves it with no group rights: the old group's members lose
// access, rather than the user's own group gaining it.
TEST_F(AtomicFile, ReplacementWhoseGroupCannotBeKeptHasNoGroupRights) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can lay out a file of a group its user is not in";
    const gid_t foreign_group = 54321;
    ASSERT_EQ(chown(dir.c_str(), unprivileged_test_user, gid_t(-1)), 0);
    for (vond_atomic_temp_name naming : both_namings) {
        SCOPED_TRACE(naming);
        write_old("old contents\n");
        ASSERT_EQ(chown(path.c_str(), unprivileged_test_user, foreign_group), 0);
        ASSERT_EQ(chmod(path.c_str(), 0660), 0);
        EXPECT_EQ(run_guarded_unprivileged([&] {
                      return save(path, naming, vond_atomic_follow_link, "new\n").replaced;
                  }),
                  1);
        EXPECT_EQ(read_file(path), "new\n");
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, unprivileged_test_user);
        EXPECT_EQ(st.st_gid, gid_t(unprivileged_test_user));
        EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
    }
}

// With the flag, a file its owner made read-only (or a link's read-only
// target) is not replaced, even by root, and one this user may not write
// is not replaced by a user who may write in its folder.
TEST_F(AtomicFile, ReadOnlyFilesAreSparedOnRequest) {
    const std::string dotfiles = make_temp_folder("atomic_dotfiles");
    const std::string target = dotfiles + "/linked.cfg", link_path = dir + "/linked.cfg";
    write_test_file(target, "old target\n");
    ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    for (vond_atomic_temp_name naming : both_namings) {
        for (const std::string &file : {path, link_path}) {
            SCOPED_TRACE(file + " " + std::to_string(naming));
            vond_atomic_file atomic;
            errno = 0;
            EXPECT_EQ(atomic.open(file.c_str(), naming,
                                  vond_atomic_follow_link | vond_atomic_spare_read_only |
                                      vond_atomic_in_place_if_folder_refuses),
                      0);
            EXPECT_EQ(errno, EACCES);
        }
    }
    EXPECT_EQ(read_file(path), "old contents\n");
    EXPECT_EQ(read_file(target), "old target\n");
    EXPECT_EQ(names(), (std::set<std::string>{"linked.cfg", "saved.cfg"}));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // Root's 0644 file in a folder the unprivileged user may write to.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    EXPECT_EQ(run_guarded_unprivileged([&] {
                  if (geteuid() != unprivileged_test_user) return 0; // not root: nothing to show
                  return save(path, vond_atomic_temp_unique, vond_atomic_spare_read_only, "new\n")
                                         .opened == 0 &&
                                 errno == EACCES
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(read_file(path), "old contents\n");
    EXPECT_EQ(names(), (std::set<std::string>{"linked.cfg", "saved.cfg"}));
    remove_tree(dotfiles);
}

// A link to a writable file in a folder that takes no temporary (0555):
// with the flag the target is written in place when the save is replaced,
// cut to the new length and flushed; without it, or for a file the user may
// not write, nothing is saved. The link stays a link.
TEST_F(AtomicFile, FileInAFolderThatRefusesATemporaryIsWrittenInPlaceOnRequest) {
    const std::string dotfiles = make_temp_folder("atomic_dotfiles");
    const std::string target = dotfiles + "/linked.cfg", link_path = dir + "/linked.cfg";
    const std::string old_text = "old target, longer than the new one\n";
    write_test_file(target, old_text);
    ASSERT_EQ(symlink(target.c_str(), link_path.c_str()), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const uid_t user = geteuid() == 0 ? unprivileged_test_user : geteuid();
    ASSERT_EQ(chown(target.c_str(), user, gid_t(-1)), 0);
    ASSERT_EQ(chown(dotfiles.c_str(), user, gid_t(-1)), 0);
    ASSERT_EQ(chmod(dotfiles.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    const int follow = vond_atomic_follow_link | vond_atomic_spare_read_only;
    const int in_place = follow | vond_atomic_in_place_if_folder_refuses;

    EXPECT_EQ(run_guarded_unprivileged([&] {
                  if (save(link_path, vond_atomic_temp_unique, follow, "x").opened) return 1;
                  vond_atomic_file file;
                  if (!file.open(link_path.c_str(), vond_atomic_temp_unique, in_place) ||
                      !file.in_place())
                      return 2;
                  file.write("abandoned\n", 10);
                  return file.finish() ? 0 : 3; // never replaced
              }),
              0);
    EXPECT_EQ(read_file(target), old_text);

    EXPECT_EQ(run_guarded_unprivileged([&] {
                  vond_atomic_file file;
                  if (!file.open(link_path.c_str(), vond_atomic_temp_unique, in_place)) return 1;
                  file.write("new ", 4);
                  file.write("target\n", 7);
                  if (!file.finish() || read_file(target) != old_text) return 2;
                  return file.replace() && file.in_place() ? 0 : 3;
              }),
              0);
    EXPECT_EQ(read_file(target), "new target\n");
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    ASSERT_EQ(lstat(link_path.c_str(), &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
    EXPECT_EQ(names(), (std::set<std::string>{"linked.cfg", "saved.cfg"}));

    // Read-only in the same folder: not written at all.
    ASSERT_EQ(chmod(target.c_str(), 0440), 0);
    EXPECT_EQ(run_guarded_unprivileged(
                  [&] { return save(link_path, vond_atomic_temp_unique, in_place, "x").opened; }),
              0);
    EXPECT_EQ(read_file(target), "new target\n");
    chmod(dotfiles.c_str(), 0700);
    remove_tree(dotfiles);
}

// Where the file system makes unnamed files, the unique temporary is named
// only just before the rename: a save killed after writing every byte, at
// its flush, leaves the old file and nothing beside it.
TEST_F(AtomicFile, SaveKilledBeforeItsRenameLeavesNothingBehind) {
    const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    // The kernel's words for a file system without unnamed files.
    if (probe < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        GTEST_SKIP() << "this file system makes no unnamed files";
    ASSERT_GE(probe, 0) << strerror(errno);
    close(probe);
    // 3: no filter here; -1: killed at the flush.
    const int outcome = run_guarded([&] {
        if (!inject_syscall_faults({{SYS_fsync, 0}})) return 3;
        vond_atomic_file file;
        if (!file.open(path.c_str(), vond_atomic_temp_unique)) return 1;
        file.write("new contents\n", 13);
        return file.finish() ? 2 : 1;
    });
    if (outcome == 3) GTEST_SKIP() << "no seccomp filter in this environment";
    EXPECT_EQ(outcome, -1);
    EXPECT_EQ(read_file(path), "old contents\n");
    EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
}

// Where /proc is not mounted (here: an empty tmpfs in its place, in a mount
// namespace of the child's) an unnamed temporary could never be linked in:
// the save must notice at once and take a named one.
TEST_F(AtomicFile, SaveWithoutProcTakesANamedTemporary) {
    const int no_namespace = 20;
    const int outcome = run_guarded([&] {
        if (!enter_own_mount_namespace() || !mount_own_tmpfs("qm_no_proc", "/proc", "size=16k"))
            return no_namespace;
        return save(path, vond_atomic_temp_unique, 0, "new contents\n").replaced;
    });
    if (outcome == no_namespace) GTEST_SKIP() << "no mount namespace of its own can be made here";
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(read_file(path), "new contents\n");
    EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
}

// The name drawn at open may be taken by the time the temporary is named:
// another is drawn, and the file at the first name stays as it was.
TEST_F(AtomicFile, TakenNameIsPassedOverWhenTheTemporaryIsNamed) {
    vond_atomic_file file;
    ASSERT_EQ(file.open(path.c_str(), vond_atomic_temp_unique), 1);
    const std::string taken = file.temp_path();
    if (access(taken.c_str(), F_OK) == 0) GTEST_SKIP() << "the temporary was named at once";
    write_test_file(taken, "a file that got there first\n");
    EXPECT_EQ(file.write("new contents\n", 13), 1);
    ASSERT_EQ(file.finish(), 1);
    ASSERT_EQ(file.replace(), 1);
    EXPECT_EQ(read_file(path), "new contents\n");
    EXPECT_EQ(read_file(taken), "a file that got there first\n");
    EXPECT_EQ(names(), (std::set<std::string>{"saved.cfg", taken.substr(dir.size() + 1)}));
}

// A file system without unnamed files gets a named temporary at once, as
// before; a folder that refuses a temporary or a full disk fails the open
// with that errno, never trying a named one instead.
TEST_F(AtomicFile, UnnamedTemporaryRefusedFallsBackOnlyWhereTheFileSystemHasNone) {
    const struct {
        int error;
        bool falls_back;
    } cases[] = {{EOPNOTSUPP, true}, {EISDIR, true}, {EINVAL, true},
                 {EACCES, false},    {EPERM, false}, {ENOSPC, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(strerror(c.error));
        write_old("old contents\n");
        // 3: no filter here; 4: the temporary was not named at once.
        const int outcome = run_guarded([&] {
            if (!inject_syscall_faults(
                    {{SYS_openat, c.error, 2, unsigned(O_TMPFILE & ~O_DIRECTORY)}}))
                return 3;
            vond_atomic_file file;
            errno = 0;
            if (!file.open(path.c_str(), vond_atomic_temp_unique)) return errno == c.error ? 0 : 1;
            if (access(file.temp_path(), F_OK) != 0) return 4;
            file.write("new contents\n", 13);
            return file.finish() && file.replace() ? 10 : 2;
        });
        if (outcome == 3) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, c.falls_back ? 10 : 0);
        EXPECT_EQ(read_file(path), c.falls_back ? "new contents\n" : "old contents\n");
        EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
    }
}

} // namespace
