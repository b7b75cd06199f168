/*
 * Decides, for each test of a run, whether it starts now, waits or fails, from the count of live
 * slot files in the run's folder and the one-minute load average. look holds a short file lock in
 * that folder while count_running prunes stale slots and counts live ones, read_load reads the
 * average, decide chooses, and take_slot writes this process's slot. A slot holds a pid and that
 * process's start time from /proc, so a reused pid does not keep an ended test's slot. The wait is
 * timed from construction across repeated looks.
 */
#include "tools/test_gate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/clock.h"
#include "runtime/decimal_number.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"
#include "runtime/lock_file.h"
#include "runtime/regular_file.h"

namespace {

const char slot_prefix[] = "slot-";
// Excludes the terminating NUL, so count_running's strncmp matches just "slot-" at the start of
// each name.
const size_t slot_prefix_length = sizeof slot_prefix - 1;

// A small file's text; false (with the reason) when it cannot be read.
bool read_small_file(const std::string &path, std::string *text, std::string *reason) {
    vond_regular_file_failure failure = vond_regular_file_opened;
    const int fd = vond_open_regular_file(path.c_str(), 4096, vond_regular_file_quiet, &failure);
    if (fd < 0) {
        if (reason) *reason = vond_regular_file_failure_text(failure);
        return false;
    }
    char buffer[4096];
    text->clear();
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried, not reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            if (reason) *reason = strerror(errno);
            close(fd);
            return false;
        }
        // Stops at end of file, or before a chunk that would take the text past 4096 bytes; a
        // longer file then keeps only what was read before that chunk, and still returns true.
        if (got == 0 || text->size() + size_t(got) > sizeof buffer) break;
        text->append(buffer, size_t(got));
    }
    close(fd);
    return true;
}

// When the process runs (a zombie does not), its start time in clock ticks
// since boot: with the pid it names one process, though pids come round again.
bool process_start(pid_t pid, int64_t *start) {
    std::string stat;
    if (!read_small_file("/proc/" + std::to_string(pid) + "/stat", &stat, nullptr)) return false;
    // The name before the fields, in parentheses, may hold blanks.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    const char *at = stat.c_str() + close + 1;
    // Counting starts at 3, the state field just after the name; field 22 is the start time. For
    // "42 (a b) S 1 …", field 3 is 'S'.
    for (int field = 3; field <= 22; ++field) {
        while (*at == ' ')
            ++at;
        if (!*at) return false;
        // A zombie ('Z') or dead ('X') process gives false, so count_running treats its slot as
        // ended.
        if (field == 3 && (*at == 'Z' || *at == 'X')) return false;
        if (field == 22) return vond_read_decimal(at, 0, INT64_MAX, start) == vond_decimal_ok;
        while (*at && *at != ' ')
            ++at;
    }
    return false;
}

std::string hundredths_text(int64_t hundredths) {
    char text[32];
    // For example, 153 prints "1.53" and 7 prints "0.07".
    snprintf(text, sizeof text, "%lld.%02lld", (long long)(hundredths / 100),
             (long long)(hundredths % 100));
    return text;
}

std::string others_text(int running) {
    return running == 1 ? "1 other test" : std::to_string(running) + " other tests";
}

} // namespace

bool test_gate_read_limit(const char *text, int64_t *limit) {
    const char *end = nullptr;
    int64_t value = 0;
    // Accepts 1 to 1000000 with nothing after it, so "4" passes while "4 " or "4x" fail.
    if (!text || vond_read_decimal(text, 1, 1000000, &value, &end) != vond_decimal_ok || *end)
        return false;
    *limit = value;
    return true;
}

bool test_gate_read_load(const char *text, int64_t *hundredths) {
    const char *at = nullptr;
    int64_t whole = 0;
    // A leading sign is refused outright, before any digits are read.
    if (!text || *text == '+' || *text == '-' ||
        vond_read_decimal(text, 0, 1000000000, &whole, &at) != vond_decimal_ok)
        return false;
    int64_t fraction = 0;
    if (*at == '.') {
        int digits = 0;
        // Only two fraction digits count and the rest are dropped, not rounded: "1.537" gives 153,
        // and "2.5" gives 5, scaled to 50, so 250.
        for (++at; *at >= '0' && *at <= '9'; ++at, ++digits)
            if (digits < 2) fraction = fraction * 10 + (*at - '0');
        if (digits == 0) return false;
        if (digits == 1) fraction *= 10;
    }
    // The text may go on after a blank or newline, as /proc/loadavg does with its later averages.
    if (*at && *at != ' ' && *at != '\n') return false;
    *hundredths = whole * 100 + fraction;
    return true;
}

test_gate::test_gate(std::string slots_folder, int64_t load_limit, std::string loadavg_path)
    : slots(std::move(slots_folder)), limit(load_limit), loadavg(std::move(loadavg_path)),
      began_us(vond_clock_monotonic_us()) {}

test_gate::turn test_gate::look() {
    // Cleared on every look, so note reports only this one.
    told.clear();
    const int64_t waited_us = vond_clock_monotonic_us() - began_us;
    vond_fixed_string error;
    if (!vond_recursive_mkdir((slots + "/").c_str(), 0700, &error)) {
        told = "cannot make the folder of the run's slots: " + std::string(error.text());
        return failed;
    }
    // Caught here: a path that already exists as something other than a folder.
    if (!vond_path_is_directory(slots.c_str())) {
        told = "cannot make the folder of the run's slots: " + slots + " is not a folder";
        return failed;
    }
    // Only one gate of the run counts the running tests and takes a slot at
    // a time. It is held for a moment; a busy one means another gate's look.
    const std::string gate_lock = slots + "/gate.lock";
    int lock = -1;
    // Up to 100 tries, 10 ms apart. After each failed lock attempt, a probe open (no symlinks,
    // non-blocking) tells a lock that is merely busy from a path that cannot be locked at all.
    for (int tries = 0; (lock = vond_lock_file_open(gate_lock.c_str())) < 0; ++tries) {
        const int probe =
            open(gate_lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info;
        const bool regular = probe >= 0 && fstat(probe, &info) == 0 && S_ISREG(info.st_mode);
        const std::string reason = probe < 0 ? strerror(errno) : "not a regular file";
        if (probe >= 0) close(probe);
        if (!regular) {
            told = "cannot lock " + gate_lock + ": " + reason;
            return failed;
        }
        if (tries == 100) {
            // Only a gate stopped as it looked holds it this long.
            if (waited_us < test_gate_longest_wait_us) return wait;
            told = "starting after " + std::to_string(waited_us / 1000000) +
                   " s, the longest a test waits, though " + gate_lock + " stays locked";
            // Past the longest wait, the slot is taken without the gate lock and without counting
            // running tests.
            return take_slot() ? start : failed;
        }
        const struct timespec pause = {0, 10 * 1000000};
        nanosleep(&pause, nullptr);
    }
    int running = 0;
    int64_t load = 0;
    turn result =
        count_running(&running) && read_load(&load) ? decide(running, load, waited_us) : failed;
    // The slot is written before the lock is released, so the next gate's count includes this
    // test.
    if (result == start && !take_slot()) result = failed;
    vond_lock_file_release(lock);
    return result;
}

test_gate::turn test_gate::decide(int running, int64_t load, int64_t waited_us) {
    const std::string starting =
        waited_before ? "starting after " + std::to_string(waited_us / 1000000) + " s" : "starting";
    const std::string load_text = "the load average is " + hundredths_text(load);
    // The limit is scaled to hundredths: with limit 4, a load of 4.00 (400) starts and 4.01 (401)
    // does not.
    if (load <= limit * 100) {
        if (waited_before) told = starting + ": " + load_text + ", within the limit";
        return start;
    }
    const std::string above = load_text + ", above the limit of " + std::to_string(limit);
    const std::string others =
        others_text(running) + " of the run " + (running == 1 ? "is" : "are") + " running";
    if (running == 0) {
        told = starting + ": " + above + ", but no other test of the run is running";
        return start;
    }
    if (waited_us >= test_gate_longest_wait_us) {
        told = starting + ", the longest a test waits, though " + above + " and " + others;
        return start;
    }
    // Only the first wait leaves a note; later waits stay quiet. Once waited_before is set, a
    // later start names the seconds waited.
    if (!waited_before) told = "waiting: " + above + " and " + others;
    waited_before = true;
    return wait;
}

bool test_gate::count_running(int *running) {
    DIR *dir = opendir(slots.c_str());
    if (!dir) {
        told = "cannot read the folder " + slots + ": " + strerror(errno);
        return false;
    }
    *running = 0;
    const pid_t self = getpid();
    while (const struct dirent *entry = readdir(dir)) {
        if (strncmp(entry->d_name, slot_prefix, slot_prefix_length) != 0) continue;
        const std::string path = slots + "/" + entry->d_name;
        std::string text;
        const char *at = nullptr;
        int64_t pid = 0, start = 0, now_start = 0;
        const bool named =
            read_small_file(path, &text, nullptr) &&
            vond_read_decimal(text.c_str(), 1, INT32_MAX, &pid, &at) == vond_decimal_ok &&
            *at == ' ' && vond_read_decimal(at + 1, 0, INT64_MAX, &start) == vond_decimal_ok;
        // This process's own slot is neither counted nor removed.
        if (named && pid == self) continue; // this process's own, taken afresh
        if (named && process_start(pid_t(pid), &now_start) && now_start == start) {
            ++*running;
            continue;
        }
        // Its test has ended, or the file was cut short as it was written.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            told = "cannot remove the ended test's slot " + path + ": " + strerror(errno);
            closedir(dir);
            return false;
        }
    }
    closedir(dir);
    return true;
}

bool test_gate::read_load(int64_t *hundredths) {
    std::string text, reason;
    if (!read_small_file(loadavg, &text, &reason)) {
        told = "cannot read the load average from " + loadavg + ": " + reason;
        return false;
    }
    if (!test_gate_read_load(text.c_str(), hundredths)) {
        told = loadavg + " does not begin with a load average";
        return false;
    }
    return true;
}

bool test_gate::take_slot() {
    const pid_t self = getpid();
    int64_t start = 0;
    if (!process_start(self, &start)) {
        told = "cannot read this process's start time from /proc";
        return false;
    }
    const std::string path = slots + "/" + slot_prefix + std::to_string(self);
    const std::string text = std::to_string(self) + " " + std::to_string(start) + "\n";
    const int fd = vond_create_file_afresh(path.c_str());
    const bool written = fd >= 0 && vond_write_all(fd, text.data(), text.size());
    // errno is kept from the write, as the close that follows may change it.
    const int saved = errno;
    // A close error is reported only when the write itself succeeded; a failed write is reported
    // with the errno kept from it.
    if (fd >= 0 && close(fd) != 0 && written) {
        told = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    if (!written) {
        told = "cannot write " + path + ": " + strerror(saved);
        return false;
    }
    return true;
}
