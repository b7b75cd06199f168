/*
 * Tests the file-system helpers: recursive directory creation, making a private directory and
 * proving it writable with a probe file, file information and path queries, writing a whole buffer
 * despite interrupted writes, and creating a file afresh without writing through whatever stood at
 * its name. The FileSystem fixture gives each test its own directory under /tmp and removes it
 * afterwards. Cases that need a permission denial run in an unprivileged child through
 * run_guarded_unprivileged. Opens that could block run through run_guarded. Failing calls return 0
 * and write the failing path into a fixed string.
 */
#include "runtime/file_system.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/fixed_string.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_files.h"

namespace {

class FileSystem : public ::testing::Test {
  protected:
    // 0755 lets the unprivileged child enter the directory. error starts empty so the length
    // checks mean something.
    void SetUp() override {
        char templ[] = "/tmp/qm_fs_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        chmod(dir.c_str(), 0755); // an unprivileged child must get in
        error.clear();
    }
    void TearDown() override {
        // Tests leave 0555 directories behind, so write permission is restored before removal; the
        // command's result is ignored.
        std::string cmd = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
    }

    std::string at(const std::string &rel) const { return dir + "/" + rel; }
    // is_dir follows links with stat, while exists uses lstat, so a dangling link still counts as
    // present.
    static bool is_dir(const std::string &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static bool exists(const std::string &p) {
        struct stat st;
        return lstat(p.c_str(), &st) == 0;
    }
    static std::vector<std::string> entries(const std::string &p) {
        std::vector<std::string> names;
        if (DIR *d = opendir(p.c_str())) {
            while (dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string dir;
    vond_fixed_string error;
};

} // namespace

TEST_F(FileSystem, RecursiveMkdirCreatesDirectoriesFollowedBySeparator) {
    struct {
        const char *path;
        std::vector<const char *> made, not_made;
    } cases[] = {
        {"a/b/c", {"a", "a/b"}, {"a/b/c"}}, {"d/e/f/", {"d", "d/e", "d/e/f"}, {}},
        {"/g//h///", {"g", "g/h"}, {}},     {"i\\j\\k", {"i", "i/j"}, {"i/j/k", "i\\j"}},
        {"l/./m/", {"l", "l/m"}, {}},       {"plainname", {}, {"plainname"}},
    };
    // Only components followed by a separator are created. "a/b/c" makes a and a/b but not c, and
    // a trailing '/' makes the last one too. Backslashes separate like '/', repeated separators
    // and "." are passed over, and a plain name makes nothing yet still returns 1.
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(vond_recursive_mkdir((dir + "/" + c.path).c_str(), 0755, &error), 1);
        for (auto m : c.made)
            EXPECT_TRUE(is_dir(at(m))) << m;
        for (auto m : c.not_made)
            EXPECT_FALSE(exists(at(m))) << m;
    }
    // Already there counts as success.
    EXPECT_EQ(vond_recursive_mkdir(at("a/b/c").c_str(), 0755, &error), 1);
    EXPECT_EQ(error.length(), 0);
}

TEST_F(FileSystem, RecursiveMkdirStopsAtFirstFailureAndNamesIt) {
    ASSERT_EQ(mkdir(at("ro").c_str(), 0555), 0);
    std::string target = at("ro/x/y/");
    // The child runs without privileges, since root could write into the 0555 directory. The
    // failing path, without its trailing '/', is appended to what err already held.
    int result = run_guarded_unprivileged([&] {
        vond_fixed_string err;
        err.assign("failed: ");
        int r = vond_recursive_mkdir(target.c_str(), 0700, &err);
        return r == 0 && std::string(err.text()) == "failed: " + at("ro/x") ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(exists(at("ro/x")));

    // A file in the way fails for root too.
    FILE *f = fopen(at("file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A regular file in the way fails at the first component under it, and error names file/sub.
    EXPECT_EQ(vond_recursive_mkdir(at("file/sub/").c_str(), 0700, &error), 0);
    EXPECT_EQ(std::string(error.text()), at("file/sub"));

    log_capture log(1);
    EXPECT_EQ(vond_recursive_mkdir(nullptr, 0700, &error), 0);
    EXPECT_EQ(log.count("Error in vond_recursive_mkdir(), NULL path.\n"), 1);
    // A null error pointer is allowed, and the call still succeeds.
    EXPECT_EQ(vond_recursive_mkdir(at("n/").c_str(), 0700, nullptr), 1);
}

TEST_F(FileSystem, WriteableDirectoryIsCreatedPrivateAndLeftWithoutProbe) {
    std::string target = at("p/q");
    // Both the new parent and the leaf come out 0700 even though 0755 was asked. The probe file
    // used to test writing is removed, so the leaf stays empty.
    ASSERT_EQ(vond_create_and_check_writeable_directory(target.c_str(), 0755, &error), 1);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(at("p").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(entries(target).empty());
    // Checking again, with or without a trailing '/', still works.
    EXPECT_EQ(vond_create_and_check_writeable_directory((target + "/").c_str(), 0700, &error), 1);
    EXPECT_TRUE(entries(target).empty());
    EXPECT_EQ(error.length(), 0);
}

TEST_F(FileSystem, UnwriteableDirectoryGivesZeroWithProbeName) {
    ASSERT_EQ(mkdir(at("ro").c_str(), 0555), 0);
    std::string target = at("ro");
    // The probe cannot be created, so err holds the probe's path: the directory, "/xx", six
    // characters from 0-9 or a-v, then ".qqq", ten characters past the prefix. Return codes 1 to 3
    // say which check failed.
    int result = run_guarded_unprivileged([&] {
        vond_fixed_string err;
        err.clear();
        if (vond_create_and_check_writeable_directory(target.c_str(), 0700, &err) != 0) return 1;
        // <dir>/xx + six base-32 characters + .qqq
        std::string text = err.text(), prefix = target + "/xx";
        if (text.size() != prefix.size() + 10 || text.compare(0, prefix.size(), prefix) != 0 ||
            text.compare(text.size() - 4, 4, ".qqq") != 0)
            return 2;
        for (size_t i = prefix.size(); i < prefix.size() + 6; i++)
            if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'v')))
                return 3;
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(entries(target).empty());

    // A regular file where the directory should be.
    FILE *f = fopen(at("file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A regular file at the path gives 0. A null path gives 0 and logs exactly one error line.
    EXPECT_EQ(vond_create_and_check_writeable_directory(at("file").c_str(), 0700, &error), 0);
    log_capture log(1);
    EXPECT_EQ(vond_create_and_check_writeable_directory(nullptr, 0700, &error), 0);
    EXPECT_EQ(log.count("Error in vond_create_and_check_writeable_directory(), NULL path.\n"), 1);
}

TEST_F(FileSystem, EmptyPathProbesCurrentDirectory) {
    char old[4096];
    ASSERT_NE(vond_getcwd(old, sizeof old), nullptr);
    // An empty path means the current directory, so the test moves into dir and returns before
    // checking the result.
    ASSERT_EQ(vond_chdir(dir.c_str()), 1);
    int result = vond_create_and_check_writeable_directory("", 0700, &error);
    ASSERT_EQ(vond_chdir(old), 1);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(entries(dir).empty());
}

TEST_F(FileSystem, OverlongPathsFailWithoutOverflow) {
    std::string longer(7000, 'a');
    // error starts non-empty to show that an overlong path still keeps the text within the buffer,
    // at most 5999 characters.
    error.assign("x");
    EXPECT_EQ(vond_recursive_mkdir((at(longer) + "/").c_str(), 0700, &error), 0);
    EXPECT_LE(error.length(), 6000);
    EXPECT_LE(strlen(error.text()), 5999u);

    // Fits the buffer only without the probe name.
    std::string near_full = dir + "/" + std::string(5990 - dir.size(), 'b');
    error.clear();
    EXPECT_EQ(vond_create_and_check_writeable_directory(near_full.c_str(), 0700, &error), 0);
    EXPECT_LE(strlen(error.text()), 5999u);
}

TEST_F(FileSystem, FileInfoAndPathTests) {
    std::string file = at("f.txt");
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("12345", f);
    fclose(f);
    // times[0] sets the access time and times[1] the modification time, which is the one
    // info.mtime must report.
    struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    vond_file_info info;
    ASSERT_EQ(vond_filename_get_file_info(file.c_str(), &info), 1);
    EXPECT_EQ(info.is_file, 1);
    EXPECT_EQ(info.is_dir, 0);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.mtime, 1234567890);

    ASSERT_EQ(vond_filename_get_file_info(dir.c_str(), &info), 1);
    EXPECT_EQ(info.is_file, 0);
    EXPECT_EQ(info.is_dir, 1);

    EXPECT_EQ(vond_filename_get_file_info(at("missing").c_str(), &info), 0);
    {
        log_capture log(1);
        EXPECT_EQ(vond_filename_get_file_info(file.c_str(), nullptr), 0);
        EXPECT_EQ(log.count("Error in vond_filename_get_file_info(), NULL dest.\n"), 1);
    }
    // A null name gives 0; only a null dest is checked for its log line.
    EXPECT_EQ(vond_filename_get_file_info(nullptr, &info), 0);

    EXPECT_EQ(vond_path_exists(file.c_str()), 1);
    EXPECT_EQ(vond_path_is_file(file.c_str()), 1);
    EXPECT_EQ(vond_path_is_directory(file.c_str()), 0);
    EXPECT_EQ(vond_path_is_directory(dir.c_str()), 1);
    EXPECT_EQ(vond_path_exists(at("missing").c_str()), 0);

    EXPECT_EQ(vond_unlink(file.c_str()), 1);
    // A second unlink of the same path fails and returns 0.
    EXPECT_EQ(vond_unlink(file.c_str()), 0);
    EXPECT_EQ(vond_path_exists(file.c_str()), 0);
    EXPECT_EQ(vond_chdir(at("missing").c_str()), 0);
}

// Every byte arrives in order though signals cut the writes short; a write
// that fails or writes nothing gives 0.
TEST(FileSystemWrite, WriteAllResumesAfterSignalsAndReportsFailures) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // 4 MiB is far more than a pipe holds, so the write keeps blocking while the reader drains it,
    // and the timer interrupts it many times. The pattern varies with position, so a lost or
    // reordered chunk shows in the final comparison.
    std::string sent(4 << 20, '\0');
    for (size_t i = 0; i < sent.size(); i++)
        sent[i] = char(i * 7 + i / 251);
    std::string received;
    std::thread reader([&] {
        char chunk[1000];
        for (;;) {
            ssize_t n = read(fds[0], chunk, sizeof chunk);
            // The reader retries on EINTR because the alarm can land on this thread too. It stops
            // at end of file once the write end is closed.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            received.append(chunk, size_t(n));
        }
    });
    struct sigaction quiet = {}, old_action;
    quiet.sa_handler = [](int) {};
    sigaction(SIGALRM, &quiet, &old_action); // no SA_RESTART: writes are cut
    struct itimerval every_ms = {{0, 1000}, {0, 1000}}, off = {};
    // The timer fires every millisecond until it is turned off, and the old handler is put back
    // right after the write.
    setitimer(ITIMER_REAL, &every_ms, nullptr);
    const int wrote = vond_write_all(fds[1], sent.data(), sent.size());
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_action, nullptr);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(wrote, 1);
    EXPECT_TRUE(received == sent);

    // /dev/full opens, but every write to it fails, giving 0. A zero-length write succeeds without
    // writing, and descriptor -1 fails.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(vond_write_all(full, "x", 1), 0);
    EXPECT_EQ(vond_write_all(full, "", 0), 1); // nothing to write
    close(full);
    EXPECT_EQ(vond_write_all(-1, "x", 1), 0);
}

// A file made afresh replaces whatever stood at its name: nothing is written
// through a hard or symbolic link, and a FIFO is not waited on. Only a
// folder stays, and the call fails.
TEST_F(FileSystem, FileMadeAfreshNeverWritesThroughWhatStoodAtItsName) {
    enum { nothing, plain, hard_link, symbolic_link, dangling_link, fifo, folder };
    struct {
        int kind;
        const char *name;
        int made;
    } cases[] = {
        {nothing, "nothing", 1},
        {plain, "a file", 1},
        {hard_link, "a hard link", 1},
        {symbolic_link, "a symbolic link", 1},
        {dangling_link, "a link to nothing", 1},
        {fifo, "a FIFO", 1},
        {folder, "a folder", 0},
    };
    const std::string path = at("update.tmp"), other = at("other"), missing = at("missing");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The other file is rewritten each round, so a write through a link would show up as
        // changed content.
        write_test_file(other, "someone else's");
        // laid stays 0 for the nothing and plain cases, where no link or special file is placed.
        int laid = 0;
        switch (c.kind) {
        case plain:
            write_test_file(path, "old");
            break;
        case hard_link:
            laid = link(other.c_str(), path.c_str());
            break;
        case symbolic_link:
            laid = symlink(other.c_str(), path.c_str());
            break;
        case dangling_link:
            laid = symlink(missing.c_str(), path.c_str());
            break;
        case fifo:
            laid = mkfifo(path.c_str(), 0600);
            break;
        case folder:
            laid = mkdir(path.c_str(), 0700);
            break;
        }
        ASSERT_EQ(laid, 0);
        // The open runs guarded, so a FIFO that blocked it would be caught. 2 means the open
        // itself failed; 1 means writing or closing failed.
        int result = run_guarded([&] {
            int fd = vond_create_file_afresh(path.c_str());
            if (fd < 0) return 2;
            int ok = vond_write_all(fd, "fresh", 5);
            return close(fd) == 0 && ok ? 0 : 1;
        });
        EXPECT_EQ(result, c.made ? 0 : 2);
        EXPECT_EQ(read_file(other), "someone else's");
        EXPECT_FALSE(exists(missing));
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(c.made ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode));
        if (S_ISREG(st.st_mode)) { // read only then: a FIFO left there would block
            // One link and mode 0600 show that a new file replaced what stood there, instead of
            // reusing a hard link's inode.
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(read_file(path), "fresh");
        }
        // Each round removes whatever is at the path, so the next kind is placed on an empty name.
        if (S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) ADD_FAILURE();
    }
}
