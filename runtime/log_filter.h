// The filter every library log line passes: the sink's on/off switch, the
// mask of suppressed level bits and the client's log level. Kept apart from
// the writers so the debug log and the signal-safe file can use it too.
#pragma once

#include <atomic>

// Level bits: what kind of line it is. Only progress is treated specially
// (it needs log level 3); the mask can suppress any of them.
enum vond_log_bits {
    vond_log_critical = 1,        // a facility stops: no memory, no thread, no socket
    vond_log_error = 2,           // an operation failed
    vond_log_misuse = 4,          // wrong use of an interface, a failed file-system step
    vond_log_slow_path = 8,       // the hash table's long chains
    vond_log_failure = 16,        // a manifest or the configuration directory given up
    vond_log_record_warning = 32, // a manifest record that looks wrong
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

// The client's global log level, 0 to 3 (starts at 1). Callers test it
// themselves: above 0 for severe failures, above 1 for errors, warnings and
// notices, above 2 for progress. Read by the updater thread too, hence atomic.
extern std::atomic<int> debug_log_level;

void library_log_enable();
void library_log_disable();
// Bits set in mask are suppressed.
void library_log_set_mask(int mask);

// 1 when a line with these bits is to be written: the sink is enabled, a bit
// survives the mask and the level allows it (progress needs 3, others 1).
// Lock-free, so signal handlers may ask.
int library_log_passes(int bits);
