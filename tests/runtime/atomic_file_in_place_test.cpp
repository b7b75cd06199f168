// A file whose folder refuses a temporary is written in place, over its old
// bytes. A save that fails there (the file-size limit, no space for the new
// length, a failed flush) must leave the file reading as its old bytes; and
// only a folder that refuses for want of permission is written in place at
// all. Each save runs in a child process whose temporary's creation, space
// reservation or flush is made to fail by a seccomp filter.
#include "runtime/atomic_file.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "runtime/file_size_signal.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/own_mounts.h"
#include "tests/support/syscall_faults.h"
#include "tests/support/test_files.h"

namespace {

// The creating open of the temporary (mkstemps or O_TMPFILE) answers error.
syscall_fault temporary_refused(int error) {
    return {SYS_openat, error, 2, O_CREAT | __O_TMPFILE};
}

// Child outcomes.
const int save_failed_kept_old = 1, save_went_through = 2, save_failed_lost_old = 3, no_filter = 4,
          not_in_place = 5;

// length bytes that tell their place: a shifted or partial write-back shows.
std::string sample(char first, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; i++)
        out += char(first + i % 23);
    return out;
}

int save_in_place(const std::string &path, const std::string &bytes) {
    vond_atomic_file file;
    if (!file.open(path.c_str(), vond_atomic_temp_unique, vond_atomic_in_place_if_folder_refuses) ||
        !file.in_place())
        return not_in_place;
    file.write(bytes.data(), bytes.size());
    if (!file.finish()) return save_failed_lost_old;
    if (file.replace()) return save_went_through;
    return file.kept_old() ? save_failed_kept_old : save_failed_lost_old;
}

TEST(AtomicFileInPlace, FailedSaveLeavesTheOldBytes) {
    const std::string old_short = sample('A', 60), old_long = sample('A', 150),
                      new_short = sample('a', 60), new_long = sample('a', 300);
    struct {
        const char *what;
        std::string old_bytes, new_bytes;
        rlim_t size_limit;   // 0: none
        int fallocate_error; // 0: the reservation works
        bool flushes_fail;
    } cases[] = {
        {"limit below the new length, new longer", old_short, new_long, 100, 0, false},
        {"limit below both, new shorter", old_long, sample('a', 120), 100, 0, false},
        {"limit below both, new longer", old_long, new_long, 100, 0, false},
        {"no space for the new length", old_short, new_long, 0, ENOSPC, false},
        {"no reservation, the write fails", old_long, new_long, 100, EOPNOTSUPP, false},
        {"flush fails, new shorter", old_long, new_short, 0, 0, true},
        {"flush fails, new longer", old_short, new_long, 0, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_folder("atomic_in_place");
        const std::string path = dir + "/settings.cfg";
        write_test_file(path, c.old_bytes);
        const ino_t inode = file_inode(path);
        const int outcome = run_guarded([&] {
            vond_ignore_file_size_signal(); // as the program does from start-up
            if (c.size_limit) {
                const struct rlimit limit = {c.size_limit, c.size_limit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
            }
            const bool filtered = c.fallocate_error
                                      ? inject_syscall_faults({temporary_refused(EACCES),
                                                               {SYS_fallocate, c.fallocate_error}})
                                      : inject_syscall_faults({temporary_refused(EACCES)});
            if (!filtered || (c.flushes_fail && !make_flushes_fail())) return no_filter;
            return save_in_place(path, c.new_bytes);
        });
        if (outcome == no_filter) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, save_failed_kept_old);
        EXPECT_EQ(read_file(path), c.old_bytes);
        EXPECT_EQ(file_inode(path), inode);
        EXPECT_EQ(folder_names(dir), std::set<std::string>{"settings.cfg"});
        remove_tree(dir);
    }
}

// The bytes written back reach the disk before the save reports them kept:
// after a write cut short by the file-size limit, the first flush the save
// makes ends the child (a seccomp filter), and by then the file must read
// as its old bytes again. A save that never flushes them returns instead.
TEST(AtomicFileInPlace, OldBytesWrittenBackAreFlushed) {
    const std::string old_bytes = sample('A', 60);
    const std::string dir = make_temp_folder("atomic_in_place");
    const std::string path = dir + "/settings.cfg";
    write_test_file(path, old_bytes);
    const ino_t inode = file_inode(path);
    const int killed = -1;
    const int outcome = run_guarded([&] {
        vond_ignore_file_size_signal(); // as the program does from start-up
        const struct rlimit limit = {100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        if (!inject_syscall_faults({temporary_refused(EACCES),
                                    {SYS_fallocate, EOPNOTSUPP},
                                    {SYS_fsync, 0},
                                    {SYS_fdatasync, 0},
                                    {SYS_sync_file_range, 0},
                                    {SYS_syncfs, 0}}))
            return no_filter;
        return save_in_place(path, sample('a', 300));
    });
    if (outcome == no_filter) GTEST_SKIP() << "no seccomp filter in this environment";
    EXPECT_EQ(outcome, killed);
    EXPECT_EQ(read_file(path), old_bytes);
    EXPECT_EQ(file_inode(path), inode);
    EXPECT_EQ(folder_names(dir), std::set<std::string>{"settings.cfg"});
    remove_tree(dir);
}

// Only a folder that refuses the temporary for want of permission is written
// in place; a temporary refused for space, quota or its name's length fails
// the save with the file as it was.
TEST(AtomicFileInPlace, OnlyAPermissionRefusalIsWrittenInPlace) {
    const std::string old_bytes = "old settings, longer than the new ones\n";
    const std::string new_bytes = "new settings\n";
    struct {
        int error;
        bool in_place;
    } cases[] = {
        {ENOSPC, false}, {EDQUOT, false}, {ENAMETOOLONG, false}, {EACCES, true}, {EPERM, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(strerror(c.error));
        const std::string dir = make_temp_folder("atomic_in_place");
        const std::string path = dir + "/settings.cfg";
        write_test_file(path, old_bytes);
        const ino_t inode = file_inode(path);
        const int outcome = run_guarded([&] {
            if (!inject_syscall_faults({temporary_refused(c.error)})) return no_filter;
            return save_in_place(path, new_bytes);
        });
        if (outcome == no_filter) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, c.in_place ? save_went_through : not_in_place);
        EXPECT_EQ(read_file(path), c.in_place ? new_bytes : old_bytes);
        EXPECT_EQ(file_inode(path), inode);
        EXPECT_EQ(folder_names(dir), std::set<std::string>{"settings.cfg"});
        remove_tree(dir);
    }
}

// The old bytes wait in memory up to a bound far above any settings file: a
// file of a mebibyte is saved in place. One past the bound (sparse here), or
// one the player may write but not read, is left as it was and the save
// fails. The folder is the player's own, made read-only (0555).
TEST(AtomicFileInPlace, OldBytesUpToTheBoundAreKeptElseTheFileIsLeftAlone) {
    const off_t past_bound = (off_t(64) << 20) + 1;
    const std::string head = sample('A', 4096);
    struct {
        const char *what;
        std::string old_bytes;
        off_t sparse_size; // 0: the file is old_bytes
        mode_t mode;
        int outcome;
    } cases[] = {
        {"about a mebibyte", sample('A', (size_t(1) << 20) + 17), 0, 0600, save_went_through},
        {"past the bound, sparse", head, past_bound, 0600, save_failed_kept_old},
        {"written but not read", sample('A', 500), 0, 0200, not_in_place},
    };
    const uid_t player = geteuid() == 0 ? unprivileged_test_user : geteuid();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_folder("atomic_in_place");
        const std::string path = dir + "/settings.cfg";
        write_test_file(path, c.old_bytes);
        if (c.sparse_size) {
            ASSERT_EQ(truncate(path.c_str(), c.sparse_size), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ASSERT_EQ(chown(path.c_str(), player, gid_t(-1)), 0);
        ASSERT_EQ(chown(dir.c_str(), player, gid_t(-1)), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        const ino_t inode = file_inode(path);
        const std::string new_bytes = sample('a', c.old_bytes.size() + 1000);
        EXPECT_EQ(run_guarded_unprivileged([&] { return save_in_place(path, new_bytes); }),
                  c.outcome);
        ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(file_inode(path), inode);
        if (c.outcome == save_went_through) {
            const std::string saved = read_file(path);
            EXPECT_TRUE(saved == new_bytes) << saved.size() << " bytes on disk";
        } else if (c.sparse_size) {
            struct stat info;
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_size, c.sparse_size);
            std::string start(head.size() + 4096, 'x');
            FILE *file = fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            start.resize(fread(&start[0], 1, start.size(), file));
            fclose(file);
            EXPECT_EQ(start, head + std::string(4096, '\0'));
        } else {
            EXPECT_EQ(read_file(path), c.old_bytes);
        }
        EXPECT_EQ(folder_names(dir), std::set<std::string>{"settings.cfg"});
        remove_tree(dir);
    }
}

// A real file system that is full: a 64 KiB tmpfs of its own (in a mount
// namespace of the child's) holds the settings file and a filler that takes
// the rest. With the space reserved first the save finds it missing before it
// writes; where the file system cannot reserve, the write runs out of space
// part way and the old bytes are written back. The file is read back in the
// child, where the tmpfs is.
TEST(AtomicFileInPlace, SaveOnAFullFileSystemLeavesTheOldBytes) {
    const std::string old_bytes = sample('A', 115), new_bytes = sample('a', 20000);
    const int no_mount = 20, other_bytes = 21, other_inode = 22;
    for (const bool reserves : {true, false}) {
        SCOPED_TRACE(reserves ? "reserved" : "no reservation");
        const std::string dir = make_temp_folder("atomic_full_disk");
        const int outcome = run_guarded([&] {
            if (!enter_own_mount_namespace() ||
                !mount_own_tmpfs("qm_full", dir.c_str(), "size=64k"))
                return no_mount;
            const std::string path = dir + "/Ayla.cfg";
            write_test_file(path, old_bytes);
            write_test_file(dir + "/filler", std::string(size_t(1) << 20, 'f'));
            const ino_t inode = file_inode(path);
            const bool filtered = reserves ? inject_syscall_faults({temporary_refused(EACCES)})
                                           : inject_syscall_faults({temporary_refused(EACCES),
                                                                    {SYS_fallocate, EOPNOTSUPP}});
            if (!filtered) return no_filter;
            const int saved = save_in_place(path, new_bytes);
            if (read_file(path) != old_bytes) return other_bytes;
            if (file_inode(path) != inode) return other_inode;
            return saved;
        });
        remove_tree(dir);
        if (outcome == no_mount) GTEST_SKIP() << "no tmpfs of its own can be mounted here";
        if (outcome == no_filter) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, save_failed_kept_old);
    }
}

} // namespace
