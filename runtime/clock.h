// The clock behind every time that decides what the program does: the main
// loop's seconds, the text budget of a tick, a download's idle limit, the
// updater's save cadence, a ping's round trip. The system's clocks serve
// until a test installs its own, so that the test, not the machine's speed,
// decides how time moves.
#pragma once

#include <cstdint>

// A clock a test installs. Its one reading serves as the wall, the monotonic
// and the thread's CPU clock, so it should stay near a real date. It may be
// read from any thread.
class vond_clock {
  public:
    virtual ~vond_clock() = default;
    virtual int64_t now_us() = 0;
};

// Wall-clock microseconds since 1970: dates, and times compared with them.
int64_t vond_clock_wall_us();
// The same to the system's last timer tick (a few milliseconds behind at
// most): read from memory alone, cheap enough for every line of a flood.
int64_t vond_clock_wall_coarse_us();
// Monotonic microseconds, for intervals and deadlines: never jumps.
int64_t vond_clock_monotonic_us();

// CPU microseconds the calling thread has run: a share of work measured on it
// is the same whether or not the thread was pre-empted meanwhile.
int64_t vond_clock_thread_cpu_us();

// Makes clock the source of all three readings; nullptr restores the system's.
// The clock must outlive its use: remove it before it is destroyed, while
// no other thread reads it.
void vond_clock_install(vond_clock *clock);

// A thread that waits until a time of this clock sleeps on the system's
// clock for what remains; a test's clock that jumps ahead tells its watchers,
// so that they look again at once. The system's clock never calls them: they
// cost nothing in play. watch returns a ticket for unwatch; once unwatch has
// returned, fn is not running and will not run again.
int vond_clock_watch(void (*fn)(void *context), void *context);
void vond_clock_unwatch(int ticket);
// Runs every watcher (a test's clock, after it jumped).
void vond_clock_moved();
