// The log sink through which the support library reports: a line is written
// to the debug log when the sink is enabled, a level bit survives the mask and
// the log level allows it (bit 256 needs level 3, anything else level 1).
#pragma once

// Level bits: what kind of line it is. Only progress is treated specially
// (it needs log level 3); the mask can suppress any of them.
enum vond_log_bits {
    vond_log_critical = 1,   // a facility stops: no memory, no thread, no socket
    vond_log_error = 2,      // an operation failed
    vond_log_misuse = 4,     // wrong use of an interface, a failed file-system step
    vond_log_slow_path = 8,  // the hash table's long chains
    vond_log_failure = 16,         // a manifest or the configuration directory given up
    vond_log_record_warning = 32,  // a manifest record that looks wrong
    vond_log_warning = 64,
    vond_log_notice = 128,
    vond_log_progress = 256,
    vond_log_trace = 512, // socket debug trace
};

// Categories name the component that logs; they never filter.
enum vond_log_category {
    vond_log_utilities = 1, // words, files, tagged files, processes
    vond_log_sockets = 2,   // client sockets, packets, the packet manager
    vond_log_http = 3,
    vond_log_tls = 5,
    vond_log_xml = 6,
    vond_log_threads = 7, // threads and the DNS cache
    vond_log_ogg = 8,
    vond_log_pools = 9,
    vond_log_signal_safe_file = 10,
    vond_log_downloader = 11,
    vond_log_updater = 12, // file updater and manifest
    vond_log_main_loop = 50,
    vond_log_server_sockets = 51,
    vond_log_debug_log = 80,
    vond_log_config_directory = 81,
};

// Writes text and a newline through vond_client_debug_printf when the bits
// (any vond_log_bits, alone or or'ed) pass the mask and the log level.
void library_log_message(const char *text, int bits, int category);

// The same filter, but it only writes when the debug log is already open: it
// never opens a file, takes no lock and allocates nothing (for signal
// handlers and the signal-safe writer's own errors).
void library_log_message_signal_safe(const char *text, int bits, int category);

void library_log_enable();
void library_log_disable();
// Bits set in mask are suppressed.
void library_log_set_mask(int mask);

// Writes each byte while the log level is above 1: line feed and 32-126 as
// they are, anything else as '.'. Then flushes all stdio streams.
void library_log_dump(const void *data, int length);
