#include "runtime/atomic_file.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"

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
    std::set<std::string> names() const {
        std::set<std::string> out;
        DIR *d = opendir(dir.c_str());
        while (dirent *e = d ? readdir(d) : nullptr)
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.insert(e->d_name);
        if (d) closedir(d);
        return out;
    }

    std::string dir, path;
};

const vond_atomic_temp_name both_namings[] = {vond_atomic_temp_unique, vond_atomic_temp_fixed};

TEST_F(AtomicFile, SaveReplacesTheFileWholeWithMode0600AndNoTemporaryLeft) {
    for (vond_atomic_temp_name naming : both_namings) {
        SCOPED_TRACE(naming);
        const mode_t old_umask = umask(022);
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
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(names(), std::set<std::string>{"saved.cfg"});
        write_old("old contents\n");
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
            signal(SIGXFSZ, SIG_IGN);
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

// The fixed temporary is never written through a link, and a name that
// does not fit is refused instead of cut.
TEST_F(AtomicFile, LinkAtTheFixedTemporaryAndOverlongNamesAreRefused) {
    std::string target = dir + "/elsewhere";
    ASSERT_EQ(symlink(target.c_str(), (path + ".new").c_str()), 0);
    vond_atomic_file file;
    EXPECT_EQ(file.open(path.c_str(), vond_atomic_temp_fixed), 0);
    EXPECT_EQ(file.write("x", 1), 0);
    EXPECT_EQ(file.finish(), 0);
    struct stat st;
    EXPECT_EQ(lstat((path + ".new").c_str(), &st), 0); // the link stays
    EXPECT_NE(lstat(target.c_str(), &st), 0);          // and nothing was made through it
    EXPECT_EQ(read_file(path), "old contents\n");

    // The path itself fits; with the temporary's ending it would not.
    std::string long_path = dir + "/";
    long_path += std::string(vond_fixed_string::capacity - 3 - long_path.size(), 'a');
    for (vond_atomic_temp_name naming : both_namings)
        EXPECT_EQ(file.open(long_path.c_str(), naming), 0) << naming;
    EXPECT_EQ(file.open(nullptr, vond_atomic_temp_unique), 0);
}

} // namespace
