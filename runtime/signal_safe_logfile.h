// vond_signal_safe_logfile: an append-only log file written with plain write(2)
// calls, no stdio, no locks and no allocation, so it may be used from signal
// handlers and from several threads at once. Each write is one write(2) call.
#pragma once

#include <atomic>
#include <cstdint>

class vond_signal_safe_logfile {
  public:
    constexpr vond_signal_safe_logfile() = default;

    // Closes any open descriptor, then opens path (write-only, create, append,
    // mode 0644) without waiting. 0 unless path is a regular file or missing;
    // a symbolic link is followed only when ours and to a regular file.
    int open_append(const char *path);
    // Closes any open descriptor, then duplicates standard output. 1 on success.
    int use_stdout();
    // Closes the descriptor if open.
    void close();
    // Writes text ("(null)" for NULL) in one write call; no retry of a short
    // write. 1 when written. Nesting deeper than 25 drops the text.
    int write(const char *text);
    // Signed decimal, e.g. "-5", "0".
    int write_int(int64_t value);
    // "0x" and lowercase hex without leading zeros, "0x0" for zero.
    int write_hex64(uint64_t value);

    int is_open() const { return fd.load() >= 0; }

    std::atomic<int32_t> fd{-1};
    // write calls active on this object right now (nesting and other threads)
    std::atomic<int32_t> depth{0};
    // 1 after a failed write was reported, 0 after a successful write
    std::atomic<int32_t> write_failed{0};
};

// Format into buf of size bytes (always terminated when size > 0) the way
// write_int and write_hex64 do. Result: characters stored.
int vond_signal_safe_format_int(char *buf, int size, int64_t value);
int vond_signal_safe_format_hex64(char *buf, int size, uint64_t value);

// Where write errors and the nesting limit are reported: text and level bits
// (vond_log_bits). Must itself be signal-safe. None is set at start; the
// debug log installs its own before it opens, so the errors reach it.
using vond_signal_safe_error_reporter = void (*)(const char *text, int bits);
void vond_signal_safe_set_error_reporter(vond_signal_safe_error_reporter reporter);
