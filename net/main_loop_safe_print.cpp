// Signal-safe printing: only write(2), no stdio, no allocation.
#include "net/main_loop.h"

#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/main_loop_safe_output.h"

namespace {

volatile int main_log_fd = -1;

void write_all(int fd, const char *text, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= (size_t)w;
    }
}

void put(const char *text) {
    if (!text) text = "(null)";
    int fd = main_log_fd;
    write_all(fd >= 0 ? fd : STDOUT_FILENO, text, strlen(text));
}

// Decimal text of value into buf (at least 12 bytes).
const char *format_int(char *buf, int value) {
    char tmp[12];
    int n = 0;
    unsigned int u = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
    do {
        tmp[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    int k = 0;
    if (value < 0) buf[k++] = '-';
    while (n)
        buf[k++] = tmp[--n];
    buf[k] = 0;
    return buf;
}

const char *format_hex(char *buf, uint64_t value) {
    char tmp[17];
    int n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    int k = 0;
    buf[k++] = '0';
    buf[k++] = 'x';
    while (n)
        buf[k++] = tmp[--n];
    buf[k] = 0;
    return buf;
}

} // namespace

void vond_server_main_set_safe_output_fd(int fd) {
    main_log_fd = fd;
}

void vond_server_main_safe_print(const char *text) {
    int saved = errno;
    put(text);
    errno = saved;
}

void vond_server_main_safe_print_int(int value) {
    char buf[16];
    vond_server_main_safe_print(format_int(buf, value));
}

void vond_server_main_safe_print_pointer(const void *pointer) {
    char buf[24];
    vond_server_main_safe_print(format_hex(buf, (uint64_t)(uintptr_t)pointer));
}

void vond_server_main_preload_backtrace() {
    // The first backtrace() loads libgcc and allocates; do that now, outside
    // any signal handler.
    void *frames[4];
    backtrace(frames, 4);
}

void vond_server_main_dump_backtrace() {
    vond_server_main_safe_print("\nLast Time: ");
    vond_server_main_safe_print(vond_server_main_last_time_text());
    vond_server_main_safe_print("\n");
    void *frames[256];
    int count = backtrace(frames, 256);
    if (count <= 0) {
        vond_server_main_safe_print("Stack backtrace failed.\n");
        return;
    }
    vond_server_main_safe_print("Stack backtrace:\n");
    for (int i = 0; i < count && frames[i]; i++) {
        vond_server_main_safe_print("Frame: ");
        vond_server_main_safe_print_pointer(frames[i]);
        vond_server_main_safe_print("\n");
    }
}
