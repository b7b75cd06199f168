/*
 * Thin wrappers over gettimeofday, clock_gettime and nanosleep that turn their results into 64-bit
 * counts.
 */
#include "runtime/time_util.h"

#include <sys/time.h>
#include <time.h>

#include "runtime/log_sink.h"

int64_t vond_gettimeofday_seconds() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        library_log_message("Error in vond_gettimeofday_seconds(), syscall failed.",
                            vond_log_misuse, vond_log_utilities);
        return 0;
    }
    return (int64_t)tv.tv_sec;
}

int64_t vond_monotonic_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are scaled to ms and the nanoseconds are cut down to ms; 5 s and 250000000 ns
    // give 5250.
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int64_t vond_gettimeofday_useconds() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        library_log_message("Error in vond_gettimeofday_useconds(), syscall failed.",
                            vond_log_misuse, vond_log_utilities);
        return 0;
    }
    return (int64_t)tv.tv_sec * 1000000 + (int64_t)tv.tv_usec;
}

void vond_sleep_ms(int ms) {
    if (ms <= 0) return;
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    // Splits ms into the timespec: 1500 gives 1 s and 500000000 ns, which keeps tv_nsec below one
    // second.
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}
