// A save reaches the disk before it replaces the file: were the temporary
// renamed unflushed, a power cut just after the save could leave an empty
// settings file or manifest where the old one was. The flush is made to fail
// (a seccomp filter answers every flush call with EIO in a child process):
// the save must then fail and leave the old file, which it can only do if the
// flush comes, and is checked, before the rename.
#include "runtime/atomic_file.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/syscall_faults.h"
#include "tests/support/test_files.h"

namespace {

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
        EXPECT_EQ(folder_names(dir), std::set<std::string>{"quellmoor.cfg"});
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
