// A file can change between the look at its path and its open: swapped for a
// FIFO (whose read, or open for writing, would wait for ever) or grown past
// the caller's bound. What is opened decides. The swap is made exactly in
// that window: the child is traced and stopped as it enters the open of the
// file, the test swaps the file, then lets the open run.
#include "runtime/regular_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/hang_guard.h"
#include "tests/support/poll_until.h"

#include "runtime/signal_safe_logfile.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// A text at addr in the traced child's memory, up to 4 KB.
std::string traced_text(pid_t child, unsigned long long addr) {
    std::string out;
    while (out.size() < 4096) {
        errno = 0;
        long word = ptrace(PTRACE_PEEKDATA, child, (void *)(addr + out.size()), nullptr);
        if (errno) break;
        const char *bytes = reinterpret_cast<const char *>(&word);
        for (size_t i = 0; i < sizeof word; i++) {
            if (!bytes[i]) return out;
            out += bytes[i];
        }
    }
    return out;
}

// Runs body() in a traced child; swap() runs when the child enters an open
// of a path ending in path's name. body's result (0-99), -1 when the child
// did not end normally or no open was seen, -2 when this machine allows no
// tracing.
int run_with_swap_at_open(const std::string &path, const std::function<int()> &body,
                          const std::function<void()> &swap) {
    const std::string name = path.substr(path.rfind('/') + 1);
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Only a guard against a hang: an open or read that blocks ends in
        // SIGALRM.
        alarm(hang_limit_ms / 1000);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            if (errno == EPERM) _exit(100); // the machine allows no tracing
            end_child_helper_failed("PTRACE_TRACEME");
        }
        raise(SIGSTOP);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 100) return -2; // no tracing here
    if (!WIFSTOPPED(status)) return -1;
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           (void *)(long)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool swapped = false;
    int signal_to_pass = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, (void *)(long)signal_to_pass) != 0) break;
        signal_to_pass = 0;
        if (waitpid(child, &status, 0) != child) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal_to_pass = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info = {};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, (void *)sizeof info, &info) <= 0) continue;
        if (swapped || info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        unsigned long long path_arg = 0;
        if (info.entry.nr == SYS_openat) path_arg = info.entry.args[1];
#ifdef SYS_open
        if (info.entry.nr == SYS_open) path_arg = info.entry.args[0];
#endif
#ifdef SYS_openat2
        if (info.entry.nr == SYS_openat2) path_arg = info.entry.args[1];
#endif
        if (!path_arg) continue;
        const std::string opened = traced_text(child, path_arg);
        // By its name: the open may be relative to a folder's descriptor.
        const size_t cut = opened.rfind('/');
        if ((cut == std::string::npos ? opened : opened.substr(cut + 1)) == name) {
            swap();
            swapped = true;
        }
    }
    while (waitpid(child, &status, 0) == child && !WIFEXITED(status) && !WIFSIGNALED(status))
        ptrace(PTRACE_CONT, child, nullptr, nullptr);
    if (!swapped || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// vond_open_regular_file(path, max_size) with the swap: its failure code.
int open_with_swap_at_open(const std::string &path, int64_t max_size,
                           const std::function<void()> &swap) {
    return run_with_swap_at_open(
        path,
        [&] {
            vond_regular_file_failure failure = vond_regular_file_unreadable;
            int fd =
                vond_open_regular_file(path.c_str(), max_size, vond_regular_file_quiet, &failure);
            if (fd >= 0) {
                char buffer[64];
                (void)!read(fd, buffer, sizeof buffer);
                close(fd);
            }
            return int(failure);
        },
        swap);
}

// Whether this process holds a descriptor of the file at path (a pipe of
// the test runner's is no FIFO of ours).
bool holds_open(const std::string &path) {
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return false;
    DIR *fds = opendir("/proc/self/fd");
    bool found = false;
    while (dirent *entry = fds ? readdir(fds) : nullptr) {
        struct stat info;
        if (entry->d_name[0] != '.' && fstat(atoi(entry->d_name), &info) == 0 &&
            info.st_dev == file.st_dev && info.st_ino == file.st_ino)
            found = true;
    }
    if (fds) closedir(fds);
    return found;
}

TEST(RegularFileSwap, FileSwappedBetweenTheLookAndTheOpenIsRefused) {
    const std::string dir = make_temp_folder("qm_swap");
    const std::string path = dir + "/quellmoor.cfg";
    const struct {
        const char *what;
        std::function<void()> swap;
        vond_regular_file_failure expected;
    } cases[] = {
        {"a FIFO put in its place",
         [&] {
             ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
             ASSERT_EQ(rename((dir + "/fifo").c_str(), path.c_str()), 0);
         },
         vond_regular_file_not_regular},
        {"grown past the bound", [&] { write_test_file(path, std::string(5000, 'x')); },
         vond_regular_file_too_large},
        {"left alone", [] {}, vond_regular_file_opened},
    };
    for (const auto &c : cases) {
        unlink(path.c_str());
        write_test_file(path, "<settings/>\n");
        const int outcome = open_with_swap_at_open(path, 1000, c.swap);
        if (outcome == -2) GTEST_SKIP() << "this environment refuses tracing a child";
        EXPECT_EQ(outcome, int(c.expected)) << c.what;
    }
    remove_tree(dir);
}

// The log looks at its path and then opens it for writing: a FIFO swapped in
// between must neither make the open wait for a reader (none may ever come)
// nor, when a reader is there, be kept to take the log's lines.
TEST(RegularFileSwap, LogFileSwappedForAFifoIsNeitherWaitedOnNorKept) {
    const std::string dir = make_temp_folder("qm_swap");
    const std::string path = dir + "/rclient_log.txt";
    int reader = -1;
    auto put_fifo = [&] {
        ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(rename((dir + "/fifo").c_str(), path.c_str()), 0);
    };
    const struct {
        const char *what;
        std::function<void()> swap;
        int expected; // 1: the log opened; +2: it holds the file at the path
    } cases[] = {
        {"a FIFO without a reader", put_fifo, 0},
        {"a FIFO with a reader",
         [&] {
             put_fifo();
             reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
         },
         0},
        {"left alone", [] {}, 3},
    };
    for (const auto &c : cases) {
        unlink(path.c_str());
        write_test_file(path, "earlier lines\n");
        const int outcome = run_with_swap_at_open(
            path,
            [&] {
                vond_signal_safe_logfile log;
                const int opened = log.open_append(path.c_str());
                return opened + (holds_open(path) ? 2 : 0);
            },
            c.swap);
        if (reader >= 0) close(reader);
        reader = -1;
        if (outcome == -2) GTEST_SKIP() << "this environment refuses tracing a child";
        EXPECT_EQ(outcome, c.expected) << c.what;
    }
    remove_tree(dir);
}

} // namespace
