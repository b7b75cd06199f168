// A save reaches the disk before it replaces the file: were the temporary
// renamed unflushed, a power cut just after the save could leave an empty
// settings file or manifest where the old one was. The flush is made to fail
// (a seccomp filter answers every flush call with EIO in a child process):
// the save must then fail and leave the old file, which it can only do if the
// flush comes, and is checked, before the rename.
#include "runtime/atomic_file.h"

#include <dirent.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_files.h"

namespace {

#if defined(__x86_64__)
const unsigned flush_test_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const unsigned flush_test_arch = AUDIT_ARCH_AARCH64;
#else
const unsigned flush_test_arch = 0;
#endif

// Every call that flushes a file's data to the disk gives EIO from now on.
bool make_flushes_fail() {
    if (!flush_test_arch) return false;
    const unsigned eio = SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, flush_test_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fdatasync, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sync_file_range, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_syncfs, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, eio),
    };
    sock_fprog filter = {(unsigned short)(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) return false;
    // The filter works: a flush of any descriptor fails.
    return fsync(STDOUT_FILENO) == -1 && errno == EIO;
}

std::set<std::string> flush_test_names(const std::string &dir) {
    std::set<std::string> out;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    if (d) closedir(d);
    return out;
}

TEST(AtomicFileFlush, SaveWhoseFlushFailsLeavesTheOldFile) {
    const std::string dir = make_temp_folder("atomic_flush");
    const std::string path = dir + "/quellmoor.cfg";
    for (vond_atomic_temp_name naming : {vond_atomic_temp_unique, vond_atomic_temp_fixed}) {
        SCOPED_TRACE(naming);
        write_test_file(path, "old settings\n");
        // 1: the save failed at the flush; 2: it went through; 3: no filter.
        const int outcome = run_guarded([&] {
            if (!make_flushes_fail()) return 3;
            vond_atomic_file file;
            if (!file.open(path.c_str(), naming)) return 4;
            file.write("new settings\n", 13);
            if (!file.finish()) return 1;
            return file.replace() ? 2 : 1;
        });
        if (outcome == 3) GTEST_SKIP() << "no seccomp filter in this environment";
        EXPECT_EQ(outcome, 1);
        EXPECT_EQ(read_file(path), "old settings\n");
        EXPECT_EQ(flush_test_names(dir), std::set<std::string>{"quellmoor.cfg"});
    }
    // Without the filter the same save goes through.
    vond_atomic_file file;
    ASSERT_EQ(file.open(path.c_str(), vond_atomic_temp_unique), 1);
    file.write("new settings\n", 13);
    ASSERT_EQ(file.finish(), 1);
    ASSERT_EQ(file.replace(), 1);
    EXPECT_EQ(read_file(path), "new settings\n");
    remove_tree(dir);
}

} // namespace
