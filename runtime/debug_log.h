// The client debug log: a printf-style writer that opens its file on first use
// (append mode, 0644; standard output while no name is set) and writes each
// line with one write call. Safe to call from several threads at once.
#pragma once

#include <atomic>

#include "runtime/log_filter.h"

class vond_signal_safe_logfile;

// Formats into 10240 bytes (longer output is cut to 10239 characters) and
// writes it; adds no newline. Writes nothing once opening has failed.
void vond_client_debug_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Stores the path to open on the next log line. Refused (NULL) while the log
// is open; otherwise clears the failed flag and returns the stored copy.
const char *vond_client_set_debug_logfile_name(const char *path);
// The same for a bare file name that is opened under "/tmp/" when no path is set.
const char *vond_client_set_autoopen_debug_logfile_name(const char *name);
// Closes the log and forgets both names and the failed flag.
void vond_client_debug_logfile_close();
int vond_client_debug_logfile_is_open();
// Both open the log first if no attempt was made yet.
const char *vond_client_get_debug_logfile_name();
int vond_client_debug_logfile_failed();
int vond_client_debug_logfile_open_failed();
const char *vond_client_get_autoopen_debug_logfile_name();
vond_signal_safe_logfile *vond_client_get_debug_logfile();
// Writes text and a newline in one write when the log is already open; never
// opens, locks or allocates (the signal-safe log sink's writer).
void vond_client_debug_write_line_signal_safe(const char *text);

// The opening steps: ensure opens only when closed and not failed; try_open
// makes one attempt (path, else "/tmp/" + auto-open name, else standard output).
void vond_client_ensure_debug_logfile();
void vond_client_try_open_debug_logfile();
