// Runs the real quellmoor program on the test's X display with its own HOME
// and closes its window the way a window manager does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/client/program_under_window_manager.h"
#include "tests/client/x11_test_window.h"
#include "tests/support/poll_until.h"

extern char **environ;

namespace {

const char *program_path = QM_BINARY_DIR "/client/quellmoor";

class QuellmoorProgram : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/qm_program_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        home = folder + "/home";
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((folder + "/bin").c_str(), 0755), 0);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }

    // Starts the program with HOME set to home (or unset), an empty folder
    // of its own as the search path, standard output and error into files of
    // the test folder, and umask 022.
    void start(bool with_home) {
        std::vector<std::string> env{"PATH=" + folder + "/bin"};
        for (char **e = environ; *e; e++)
            if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "PATH=", 5) != 0) env.push_back(*e);
        if (with_home) env.push_back("HOME=" + home);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string name = "quellmoor";
        char *argv[] = {&name[0], nullptr};

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder + "/stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        mode_t old_mask = umask(022);
        int error = posix_spawn(&pid, program_path, &actions, nullptr, argv, envp.data());
        umask(old_mask);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(error, 0) << strerror(error);
    }

    // The exit status, or -1 when the program did not end in time.
    int wait_for_exit(int timeout_ms) {
        int status = 0;
        if (!poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                        std::chrono::milliseconds(10), std::chrono::milliseconds(timeout_ms)))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string folder, home;
    pid_t pid = -1;
};

TEST_F(QuellmoorProgram, OpensWindowRunsInConfigDirectoryAndEndsWhenClosed) {
    start(true);
    x11_window_info window = x11_wait_for_window(pid, "Quellmoor", 30000);
    ASSERT_NE(window.id, 0u) << read_file(folder + "/stdout") << read_file(folder + "/stderr");
    EXPECT_EQ(window.width, 984);
    EXPECT_EQ(window.height, 728);

    const std::string config = home + "/.Quellmoor";
    char cwd[PATH_MAX] = "";
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    ASSERT_GT(n, 0);
    cwd[n] = 0;
    EXPECT_EQ(std::string(cwd), config);

    EXPECT_EQ(wait_for_exit(300), -1) << "ended without being closed";
    ASSERT_EQ(x11_send_delete_window(window.id), 1);
    EXPECT_EQ(wait_for_exit(30000), 0) << read_file(folder + "/stderr");

    struct stat info;
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(stat((config + "/rclient_log.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // At the default log level neither boot nor exit is logged.
    std::string log = read_file(config + "/rclient_log.txt");
    EXPECT_EQ(log.find("BOOT START"), std::string::npos);
    EXPECT_EQ(log.find("PROGRAM EXIT"), std::string::npos);
}

TEST_F(QuellmoorProgram, WithoutHomeBootFailsWithStatusOne) {
    start(false);
    EXPECT_EQ(wait_for_exit(30000), 1);
    std::string out = read_file(folder + "/stdout");
    const std::string line = "Boot failed, unable to get at system config directory.\n";
    EXPECT_TRUE(out.compare(0, line.size(), line) == 0 || out.find("\n" + line) != out.npos) << out;
    // Nothing was created in the start-up directory.
    EXPECT_FALSE(std::filesystem::exists(folder + "/.Quellmoor"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Quellmoor"));
}

// A FIFO where the debug log goes, with no reader: the start does not wait
// for one. The window opens without a debug log, standard error says so once,
// and the FIFO stays as it was.
TEST_F(QuellmoorProgram, DebugLogThatIsAFifoIsLeftAloneAndTheWindowOpens) {
    const std::string config = home + "/.Quellmoor";
    const std::string log = config + "/rclient_log.txt";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    start(true);
    x11_window_info window = x11_wait_for_window(pid, "Quellmoor", 30000);
    ASSERT_NE(window.id, 0u) << "no window: the start waits on the FIFO\n"
                             << read_file(folder + "/stderr");
    ASSERT_EQ(x11_send_delete_window(window.id), 1);
    EXPECT_EQ(wait_for_exit(30000), 0) << read_file(folder + "/stderr");

    const std::string err = read_file(folder + "/stderr");
    const std::string line = "Quellmoor: the debug log '" + log +
                             "' is not a regular file; running without a debug log.\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
    struct stat info;
    ASSERT_EQ(lstat(log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A home folder whose .Quellmoor belongs to someone else (root run with
// another user's HOME) is passed over: the program runs in ./.Quellmoor,
// says why on standard output, and keeps its debug log in the folder it runs in.
TEST_F(QuellmoorProgram, ConfigDirectoryOfAnotherUserIsPassedOver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const std::string theirs = home + "/.Quellmoor";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), 12345, 12345), 0);
    start(true);
    x11_window_info window = x11_wait_for_window(pid, "Quellmoor", 30000);
    ASSERT_NE(window.id, 0u) << read_file(folder + "/stdout") << read_file(folder + "/stderr");
    ASSERT_EQ(x11_send_delete_window(window.id), 1);
    EXPECT_EQ(wait_for_exit(30000), 0) << read_file(folder + "/stderr");

    const std::string out = read_file(folder + "/stdout");
    EXPECT_NE(out.find("Refusing config directory '" + theirs +
                       "': another user owns it or others can write to it.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("logfile already open"), std::string::npos) << out;
    const std::string ours = folder + "/.Quellmoor";
    struct stat info;
    ASSERT_EQ(stat((ours + "/rclient_log.txt").c_str(), &info), 0) << out;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
}

} // namespace
