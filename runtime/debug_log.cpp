#include "runtime/debug_log.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/app_callbacks.h"
#include "runtime/fixed_string.h"
#include "runtime/mutex.h"
#include "runtime/signal_safe_logfile.h"

namespace {

const int line_size = 10240;

// The descriptor and counters are atomics inside the object; the names and
// the one-time open are guarded by open_mutex. Nothing logs while holding it
// unless the descriptor is already open or the failed flag already set, so a
// log line from inside the open never comes back for the lock.
vond_signal_safe_logfile debug_logfile;
vond_mutex open_mutex;
std::atomic<int> open_failed{0};
char *log_path = nullptr;
char *autoopen_name = nullptr;

// The debug log's own lines pass the library log filter like any other.
void report(const char *text, int bits) {
    if (library_log_passes(bits)) vond_client_debug_printf("%s\n", text);
}

// A signal-safe file's own write errors go to the debug log when it is open.
void report_file_error(const char *text, int bits) {
    if (library_log_passes(bits)) vond_client_debug_write_line_signal_safe(text);
}

void log_open_result(const char *what, const char *path) {
    vond_fixed_string line;
    line.assign(what);
    line.append(path);
    line.append("'");
    report(line.text(), vond_log_progress);
}

// One attempt; open_mutex is held by the caller.
void try_open_locked() {
    vond_signal_safe_set_error_reporter(report_file_error);
    if (debug_logfile.is_open()) {
        report("Error in vond_client_try_open_debug_logfile(), logfile already open.",
               vond_log_misuse);
        return;
    }
    if (!log_path) {
        if (debug_logfile.use_stdout()) {
            open_failed.store(0);
            report("vond_client_try_open_debug_logfile() - using STDOUT.", vond_log_progress);
        } else {
            open_failed.store(1);
            report("vond_client_try_open_debug_logfile() - unable to use STDOUT for log data.",
                   vond_log_progress);
        }
        return;
    }
    if (debug_logfile.open_append(log_path)) {
        open_failed.store(0);
        log_open_result("vond_client_try_open_debug_logfile() opened logfile '", log_path);
    } else {
        open_failed.store(1);
        log_open_result("vond_client_try_open_debug_logfile() failed to open logfile '", log_path);
    }
}

void choose_path_locked() {
    if (log_path) return;
    if (autoopen_name) {
        vond_fixed_string path;
        path.assign("/tmp/");
        path.append(autoopen_name);
        // A cut name would open some other file: leave the attempt to fail.
        if (path.length() < vond_fixed_string::capacity)
            log_path = safe_strdup(path.text());
        else
            log_path = safe_strdup("/tmp/");
    }
}

const char *set_name(char **slot, const char *value, const char *refusal) {
    {
        vond_mutex_lock hold(open_mutex);
        if (!debug_logfile.is_open()) {
            safe_free(&log_path);
            safe_free(&autoopen_name);
            open_failed.store(0);
            if (value) *slot = safe_strdup(value);
            return *slot;
        }
    }
    report(refusal, vond_log_misuse);
    return nullptr;
}

} // namespace

void vond_client_ensure_debug_logfile() {
    if (debug_logfile.is_open() || open_failed.load()) return;
    vond_mutex_lock hold(open_mutex);
    if (debug_logfile.is_open() || open_failed.load()) return;
    choose_path_locked();
    try_open_locked();
}

void vond_client_try_open_debug_logfile() {
    vond_mutex_lock hold(open_mutex);
    try_open_locked();
}

void vond_client_debug_printf(const char *format, ...) {
    if (!debug_logfile.is_open()) {
        if (open_failed.load()) return;
        vond_client_ensure_debug_logfile();
        if (open_failed.load() || !debug_logfile.is_open()) return;
    }
    char line[line_size];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format ? format : "(null)", args);
    va_end(args);
    debug_logfile.write(line);
}

const char *vond_client_set_debug_logfile_name(const char *path) {
    return set_name(&log_path, path,
                    "Error in vond_client_set_debug_logfile_name(), logfile already open.");
}

const char *vond_client_set_autoopen_debug_logfile_name(const char *name) {
    return set_name(
        &autoopen_name, name,
        "Error in vond_client_set_autoopen_debug_logfile_name(), logfile already open.");
}

void vond_client_debug_logfile_close() {
    int had_log = 0;
    {
        vond_mutex_lock hold(open_mutex);
        int old = debug_logfile.fd.exchange(-1);
        if (old >= 0) {
            had_log = 1;
            // Let writes that already picked up the descriptor finish before it
            // is closed and its number can be reused.
            while (debug_logfile.depth.load() > 0)
                sched_yield();
            ::close(old);
            safe_free(&log_path);
            safe_free(&autoopen_name);
            open_failed.store(0);
        }
    }
    if (!had_log)
        report("Error in vond_client_debug_logfile_close(), no logfile open.", vond_log_misuse);
}

int vond_client_debug_logfile_is_open() {
    return debug_logfile.is_open();
}

const char *vond_client_get_debug_logfile_name() {
    vond_client_ensure_debug_logfile();
    return log_path;
}

int vond_client_debug_logfile_failed() {
    vond_client_ensure_debug_logfile();
    return open_failed.load();
}

int vond_client_debug_logfile_open_failed() {
    return vond_client_debug_logfile_failed();
}

const char *vond_client_get_autoopen_debug_logfile_name() {
    return autoopen_name;
}

vond_signal_safe_logfile *vond_client_get_debug_logfile() {
    // Whoever opens it by hand still gets its write errors logged.
    vond_signal_safe_set_error_reporter(report_file_error);
    return &debug_logfile;
}

void vond_client_debug_write_line_signal_safe(const char *text) {
    if (!debug_logfile.is_open()) return;
    // Text and newline in one write, like every other log line.
    char line[10240];
    if (!text) text = "(null)";
    size_t n = strnlen(text, sizeof line - 2);
    memcpy(line, text, n);
    line[n] = '\n';
    line[n + 1] = 0;
    debug_logfile.write(line);
}
