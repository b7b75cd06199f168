#include "runtime/clock.h"

#include <atomic>
#include <time.h>

#include "runtime/time_util.h"

namespace {
std::atomic<vond_clock *> installed{nullptr};
}

int64_t vond_clock_wall_us() {
    vond_clock *clock = installed.load(std::memory_order_acquire);
    return clock ? clock->now_us() : vond_gettimeofday_useconds();
}

int64_t vond_clock_wall_coarse_us() {
    vond_clock *clock = installed.load(std::memory_order_acquire);
    if (clock) return clock->now_us();
    timespec now;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return vond_gettimeofday_useconds();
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
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return vond_clock_monotonic_us();
    return (int64_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

void vond_clock_install(vond_clock *clock) {
    installed.store(clock, std::memory_order_release);
}
