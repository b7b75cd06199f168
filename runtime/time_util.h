// Wall-clock time and sleeping. The clock functions log and give 0 when the
// system call fails; vond_sleep_ms is one nanosleep, not resumed after a signal.
#pragma once

#include <cstdint>

// Whole seconds of the wall clock.
int64_t vond_gettimeofday_seconds();
// Wall clock in microseconds: seconds * 1000000 + microseconds.
int64_t vond_gettimeofday_useconds();
// Milliseconds of a monotonic clock (unaffected by wall-clock changes), for
// deadlines and time limits.
int64_t vond_monotonic_ms();
// Sleeps the calling thread for ms milliseconds; a negative ms does not sleep.
void vond_sleep_ms(int ms);
