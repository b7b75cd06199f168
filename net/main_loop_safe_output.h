// The framework's main logfile (where signal-safe printing goes; standard
// output while none is open) and the start-up's backtrace preload. The client
// opens no main logfile.
#pragma once

class vond_signal_safe_logfile;

// Signal-safe printing (write(2) only, no allocation): to the main logfile when
// one is open, else to standard output. NULL prints "(null)".
void vond_server_main_safe_print(const char *text);
void vond_server_main_safe_print_int(int value);
void vond_server_main_safe_print_pointer(const void *pointer);

// backtrace() allocates on its first call; call this before any handler may.
void vond_server_main_preload_backtrace();

// Opens the main logfile once (NULL path or a failed open falls back to a
// duplicate of standard output) and prints the boot lines.
void vond_server_main_open_logfile(const char *path);
// Adopts an open logfile record (the framework owns it from then on).
void vond_server_main_use_open_logfile(vond_signal_safe_logfile *logfile);
int vond_server_main_logfile_is_open();
// 1 when opening the main logfile fell back to standard output.
int vond_server_main_logfile_on_stdout();
// Local time "YYYYMMDDhhmmss: " and the text(s), signal-safely.
void vond_server_main_log_stamped(const char *text);
void vond_server_main_log_stamped2(const char *text1, const char *text2);
