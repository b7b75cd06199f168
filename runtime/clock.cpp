/*
 * Reads every time through one installed vond_clock pointer and falls back to the system's clocks
 * when none is installed. It also keeps a mutex-guarded list of watcher callbacks, which
 * vond_clock_moved runs. A release store installs the clock and acquire loads read it, so a reader
 * that sees a clock also sees everything written to it before it was installed.
 */
#include "runtime/clock.h"

#include <atomic>
#include <mutex>
#include <time.h>
#include <vector>

#include "runtime/time_util.h"

namespace {
std::atomic<vond_clock *> installed{nullptr};

struct watcher {
    int ticket;
    void (*fn)(void *);
    void *context;
};
// Held while a watcher runs, so that unwatch waits for it to end.
std::mutex watchers_lock;
std::vector<watcher> watchers;
// Tickets start at 1 and only grow, so a ticket that was never handed out matches no watcher.
int last_ticket = 0;
} // namespace

int64_t vond_clock_wall_us() {
    vond_clock *clock = installed.load(std::memory_order_acquire);
    return clock ? clock->now_us() : vond_gettimeofday_useconds();
}

int64_t vond_clock_wall_coarse_us() {
    vond_clock *clock = installed.load(std::memory_order_acquire);
    if (clock) return clock->now_us();
    timespec now;
    // Where the coarse clock cannot be read, the precise wall clock serves instead.
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return vond_gettimeofday_useconds();
    // Seconds and nanoseconds become microseconds: tv_sec 2 with tv_nsec 1500 gives 2000001.
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

int64_t vond_clock_monotonic_us() {
    vond_clock *clock = installed.load(std::memory_order_acquire);
    if (clock) return clock->now_us();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

int64_t vond_clock_thread_cpu_us() {
    vond_clock *clock = installed.load(std::memory_order_acquire);
    if (clock) return clock->now_us();
    timespec now;
    // Where the thread's CPU clock cannot be read, monotonic time serves instead.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return vond_clock_monotonic_us();
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

void vond_clock_install(vond_clock *clock) {
    installed.store(clock, std::memory_order_release);
}

int vond_clock_watch(void (*fn)(void *context), void *context) {
    std::lock_guard<std::mutex> hold(watchers_lock);
    watchers.push_back({++last_ticket, fn, context});
    return last_ticket;
}

void vond_clock_unwatch(int ticket) {
    std::lock_guard<std::mutex> hold(watchers_lock);
    for (size_t i = 0; i < watchers.size(); i++)
        if (watchers[i].ticket == ticket) {
            // Only the first entry with this ticket is removed; an unknown ticket is ignored.
            watchers.erase(watchers.begin() + long(i));
            return;
        }
}

void vond_clock_moved() {
    std::lock_guard<std::mutex> hold(watchers_lock);
    // Watchers run with watchers_lock held, so a watcher that calls vond_clock_watch or
    // vond_clock_unwatch would block on the lock it already holds.
    for (const watcher &w : watchers)
        w.fn(w.context);
}
