/*
 * Tests vond_lock_file_open and vond_lock_file_release on a lock file in a fresh temporary folder
 * for each test. Exclusion is checked inside the process and from forked children, one of which
 * holds the file with lockf(). The tests also check that vond_lock_file_holder tracks whether it
 * holds the lock. A missing or null path must fail, and so must a name that is a symbolic link,
 * FIFO or folder, without the link's target being created.
 */
#include "runtime/lock_file.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/hang_guard.h"

namespace {

class LockFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/qm_lock_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        path = dir + "/download.lck";
    }
    void TearDown() override {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }

    // Runs fn in a child process and gives its exit status.
    template <typename F> int in_child(F fn) {
        pid_t pid = fork();
        // _exit leaves the child without running gtest's exit handling, and fn's result becomes
        // its exit status; a child killed by a signal gives -1.
        if (pid == 0) _exit(fn());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The child ends right after its attempt, and process exit drops any lock it took, so the
    // parent's later checks start from the same state.
    int child_can_lock() {
        return in_child([&] {
            int fd = vond_lock_file_open(path.c_str());
            return fd >= 0 ? 1 : 0;
        });
    }

    std::string dir, path;
};

} // namespace

TEST_F(LockFile, CreatedPrivateAndExcludesSecondHolderInSameProcess) {
    // umask is 0 around the open, so the mode checked below is exactly the one the open asks for,
    // 0600.
    mode_t old_mask = umask(0);
    int fd = vond_lock_file_open(path.c_str());
    umask(old_mask);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(vond_lock_file_open(path.c_str()), -1);
    // The refused attempt must not have dropped the first holder's lock.
    EXPECT_EQ(child_can_lock(), 0);

    // A release returns 1 and frees the name for a fresh open in the same process.
    EXPECT_EQ(vond_lock_file_release(fd), 1);
    int again = vond_lock_file_open(path.c_str());
    EXPECT_GE(again, 0);
    EXPECT_EQ(vond_lock_file_release(again), 1);
}

TEST_F(LockFile, ExcludesOtherProcessUntilReleased) {
    int fd = vond_lock_file_open(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(child_can_lock(), 0);
    ASSERT_EQ(vond_lock_file_release(fd), 1);
    EXPECT_EQ(child_can_lock(), 1);
}

// Another copy of the program may hold the file with lockf().
TEST_F(LockFile, RespectsLockfHolderInOtherProcess) {
    // ready carries the child's lockf result to the parent; quit keeps the child, and with it its
    // lock, alive until the parent writes.
    int ready[2], quit[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(quit), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
        // F_TLOCK tries without waiting; 'y' means the child now holds the lock.
        char c = (fd >= 0 && lockf(fd, F_TLOCK, 0) == 0) ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(quit[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(vond_lock_file_open(path.c_str()), -1);
    ASSERT_EQ(write(quit[1], "q", 1), 1);
    // The child's exit drops its lockf lock, so the next open succeeds.
    waitpid(pid, nullptr, 0);
    int fd = vond_lock_file_open(path.c_str());
    EXPECT_GE(fd, 0);
    vond_lock_file_release(fd);
    for (int p : {ready[0], ready[1], quit[0], quit[1]})
        close(p);
}

TEST_F(LockFile, BadPathsAndDescriptorsFail) {
    // A missing parent folder fails, as does a null path; releasing -1 gives 0.
    EXPECT_EQ(vond_lock_file_open((dir + "/missing/x.lck").c_str()), -1);
    EXPECT_EQ(vond_lock_file_open(nullptr), -1);
    EXPECT_EQ(vond_lock_file_release(-1), 0);
}

TEST_F(LockFile, HolderRemembersItsLock) {
    vond_lock_file_holder holder;
    EXPECT_EQ(holder.release(), 0);
    ASSERT_EQ(holder.acquire(path.c_str()), 1);
    // A second acquire while already holding still returns 1.
    EXPECT_EQ(holder.acquire(path.c_str()), 1);
    EXPECT_EQ(holder.is_held(), 1);
    EXPECT_EQ(child_can_lock(), 0);
    EXPECT_EQ(holder.release(), 1);
    EXPECT_EQ(holder.is_held(), 0);
    EXPECT_EQ(child_can_lock(), 1);
}

// Only a regular file is locked: a symbolic link at the name does not get
// its target created, and a FIFO or a folder is refused without waiting.
TEST_F(LockFile, AnythingButARegularFileIsRefused) {
    const std::string elsewhere = dir + "/elsewhere";
    ASSERT_EQ(symlink(elsewhere.c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    for (const char *name : {"link", "fifo", "folder"}) {
        SCOPED_TRACE(name);
        const std::string at = dir + "/" + name;
        EXPECT_EQ(run_guarded([&] { return vond_lock_file_open(at.c_str()) < 0 ? 0 : 1; }), 0);
        struct stat st;
        // The link's target must still not exist after each name has been tried.
        EXPECT_NE(lstat(elsewhere.c_str(), &st), 0);
    }
    unlink((dir + "/link").c_str());
    unlink((dir + "/fifo").c_str());
    rmdir((dir + "/folder").c_str());
}
