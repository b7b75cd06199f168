#include "runtime/signal_safe_logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "runtime/log_filter.h"
#include "runtime/regular_open.h"

namespace {

const int32_t nesting_limit = 25;

std::atomic<vond_signal_safe_error_reporter> error_reporter{nullptr};

void report_error(const char *text) {
    vond_signal_safe_error_reporter reporter = error_reporter.load();
    if (reporter) reporter(text, vond_log_error);
}

// Longest texts: "-9223372036854775808" and "0x" + 16 digits.
const int number_text_size = 24;

int store_reversed(char *buf, int size, const char *digits, int count) {
    if (!buf || size <= 0) return 0;
    int n = 0;
    while (n < count && n < size - 1) {
        buf[n] = digits[count - 1 - n];
        n++;
    }
    buf[n] = 0;
    return n;
}

} // namespace

void vond_signal_safe_set_error_reporter(vond_signal_safe_error_reporter reporter) {
    error_reporter.store(reporter);
}

int vond_signal_safe_format_int(char *buf, int size, int64_t value) {
    char digits[number_text_size];
    int count = 0;
    // Work on the magnitude as unsigned so INT64_MIN needs no negation.
    uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[count++] = '-';
    return store_reversed(buf, size, digits, count);
}

int vond_signal_safe_format_hex64(char *buf, int size, uint64_t value) {
    static const char hex[] = "0123456789abcdef";
    char digits[number_text_size];
    int count = 0;
    do {
        digits[count++] = hex[value & 15];
        value >>= 4;
    } while (value);
    digits[count++] = 'x';
    digits[count++] = '0';
    return store_reversed(buf, size, digits, count);
}

int vond_signal_safe_logfile::open_append(const char *path) {
    close();
    if (!path) return 0;
    // Only a regular file takes log lines: opening a FIFO for writing waits
    // for a reader, and a device may act on the open itself, so the status
    // is looked at first and the open never waits. A link is followed only
    // when it is ours, to an existing file: one another user planted (in
    // /tmp, say) would have our lines appended to some file of the player's.
    struct stat info;
    int follow = 0;
    if (::lstat(path, &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            if (info.st_uid != ::geteuid() || ::stat(path, &info) != 0) return 0;
            follow = 1;
        }
        if (!S_ISREG(info.st_mode)) return 0;
    }
    // Through a link only a file that is there is opened; otherwise a link
    // put in place meanwhile is not followed.
    const int opened = vond_open_regular_without_waiting(
        path, O_WRONLY | O_APPEND | (follow ? 0 : O_CREAT | O_NOFOLLOW), 0644);
    if (opened < 0) return 0;
    fd.store(opened);
    return 1;
}

int vond_signal_safe_logfile::use_stdout() {
    close();
    int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return 0;
    fd.store(copy);
    return 1;
}

void vond_signal_safe_logfile::close() {
    int old = fd.exchange(-1);
    if (old >= 0) ::close(old);
}

int vond_signal_safe_logfile::write(const char *text) {
    int32_t now = ++depth;
    if (now == nesting_limit)
        report_error("Error in vond_signal_safe_logfile::write(), recursion limiter triggered.");
    if (now > nesting_limit) {
        --depth;
        return 0;
    }
    if (!text) text = "(null)";
    size_t length = strlen(text);
    ssize_t written = ::write(fd.load(), text, length);
    if (written < 0) {
        if (write_failed.exchange(1) == 0)
            report_error("Error in vond_signal_safe_logfile::write(), write failed.");
        --depth;
        return 0;
    }
    write_failed.store(0);
    --depth;
    return 1;
}

int vond_signal_safe_logfile::write_int(int64_t value) {
    char text[number_text_size];
    vond_signal_safe_format_int(text, sizeof text, value);
    return write(text);
}

int vond_signal_safe_logfile::write_hex64(uint64_t value) {
    char text[number_text_size];
    vond_signal_safe_format_hex64(text, sizeof text, value);
    return write(text);
}
