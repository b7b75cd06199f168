// Signal-safe printing and the main logfile it goes to: only write(2), no
// stdio, no allocation on the printing path.
#include "net/main_loop.h"

#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "net/main_loop_safe_output.h"
#include "runtime/signal_safe_logfile.h"

namespace {

// Owned here. Replacing the record deletes the old one.
std::unique_ptr<vond_signal_safe_logfile> main_logfile;
// Set on either fallback to standard output and never cleared.
int main_logfile_on_stdout = 0;

// Loops over partial writes and retries after EINTR. Any other error or a zero-byte write drops
// the rest of the text.
void write_stdout(const char *text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= (size_t)w;
    }
}

} // namespace

void vond_server_main_safe_print(const char *text) {
    // errno is restored so printing inside a handler leaves the interrupted code's errno as it
    // found it.
    int saved_errno = errno;
    if (!text) text = "(null)";
    vond_signal_safe_logfile *logfile = main_logfile.get();
    if (logfile && logfile->is_open())
        logfile->write(text);
    else
        write_stdout(text);
    errno = saved_errno;
}

void vond_server_main_safe_print_int(int value) {
    char buf[32];
    vond_signal_safe_format_int(buf, sizeof buf, value);
    vond_server_main_safe_print(buf);
}

void vond_server_main_safe_print_pointer(const void *pointer) {
    char buf[32];
    vond_signal_safe_format_hex64(buf, sizeof buf, (uint64_t)(uintptr_t)pointer);
    vond_server_main_safe_print(buf);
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
    // Frames are printed as hex addresses only, with no symbol lookup. A null frame ends the list
    // early.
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

void vond_server_main_open_logfile(const char *path) {
    // Only the first successful open counts. An existing record that is closed is reused.
    if (main_logfile && main_logfile->is_open()) return;
    if (!main_logfile) main_logfile.reset(new vond_signal_safe_logfile);
    if (!path) {
        vond_server_main_safe_print("\n");
        vond_server_main_safe_print("No filename given, assuming use of standard out.\n");
        main_logfile->use_stdout();
        main_logfile_on_stdout = 1;
    } else if (!main_logfile->open_append(path)) {
        // Before the logfile is open this goes to standard output.
        char line[600];
        // The path is capped at 500 characters so the line fits its 600-byte buffer.
        snprintf(line, sizeof line,
                 "Unable to open main logfile '%.500s', attempting to use standard out.\n", path);
        vond_server_main_safe_print("\n");
        vond_server_main_safe_print(line);
        main_logfile->use_stdout();
        main_logfile_on_stdout = 1;
    }
    // When even standard output could not be taken, this and the boot lines still go out, because
    // safe printing falls back to write_stdout.
    if (!main_logfile->is_open()) {
        vond_server_main_safe_print("\n");
        vond_server_main_safe_print(
            "Unable to use standard out.  Attempting to use unsafe printf().\n");
    }
    vond_server_main_safe_print("\n");
    vond_server_main_safe_print("Boot started.\n");
    // Prints as empty when vond_server_main_startup has not run yet.
    vond_server_main_safe_print(vond_server_main_boot_time_text());
    vond_server_main_safe_print("\n");
}

void vond_server_main_use_open_logfile(vond_signal_safe_logfile *logfile) {
    if (!logfile) {
        vond_server_main_safe_print(
            "Error in vond_server_main_use_open_logfile(), null pointer.\n");
        return;
    }
    // An open file is reported, yet it is still closed and replaced.
    if (main_logfile && main_logfile->is_open())
        vond_server_main_safe_print(
            "Error in vond_server_main_use_open_logfile(), file already open.\n");
    if (main_logfile) main_logfile->close();
    main_logfile.reset(logfile);
}

int vond_server_main_logfile_is_open() {
    return main_logfile && main_logfile->is_open();
}
int vond_server_main_logfile_on_stdout() {
    return main_logfile_on_stdout;
}

namespace {
void print_stamped(const char *text1, const char *text2) {
    // Before the logfile opens, the line goes to standard output with a warning prefix and each
    // text capped at 500 characters.
    if (!vond_server_main_logfile_is_open()) {
        char line[1200];
        snprintf(line, sizeof line, "(warning, main logfile not yet opened) %.500s: %.500s\n",
                 text1 ? text1 : "(null)", text2 ? text2 : "");
        write_stdout(line);
        return;
    }
    // The stamp comes from the system clock, not the loop's clock.
    time_t t = time(nullptr);
    struct tm local = {};
    localtime_r(&t, &local);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    vond_server_main_safe_print(stamp);
    vond_server_main_safe_print(": ");
    vond_server_main_safe_print(text1);
    // A null second text is left out. A null first text prints as "(null)".
    if (text2) vond_server_main_safe_print(text2);
    vond_server_main_safe_print("\n");
}
} // namespace

void vond_server_main_log_stamped(const char *text) {
    print_stamped(text, nullptr);
}
void vond_server_main_log_stamped2(const char *text1, const char *text2) {
    print_stamped(text1, text2);
}
