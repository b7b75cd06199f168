// The tests' clock: for its lifetime it is the program's clock (runtime/
// clock.h), so the test, not the machine's speed, decides how much time
// passes. It starts at start_us (by default the next whole second of the
// wall clock, so it reads as a real date), then moves by step_us at every
// reading (0: it stands still) and by advance_us. With step s and a text
// budget b, a tick gets about b/s looks at the clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/clock.h"
#include "runtime/time_util.h"

class stepping_clock : public vond_clock {
  public:
    explicit stepping_clock(int64_t step_us = 0, int64_t start_us = 0)
        : step(step_us), now(start_us ? start_us : (vond_gettimeofday_seconds() + 1) * 1000000) {
        vond_clock_install(this);
    }
    ~stepping_clock() override { vond_clock_install(nullptr); }
    stepping_clock(const stepping_clock &) = delete;
    stepping_clock &operator=(const stepping_clock &) = delete;

    int64_t now_us() override { return now.fetch_add(step) + step; }
    // The time as the next reading without a step would give it.
    int64_t peek_us() const { return now.load(); }
    // A jump wakes whatever waits on the program's clock.
    void advance_us(int64_t microseconds) {
        now.fetch_add(microseconds);
        vond_clock_moved();
    }
    void set_us(int64_t microseconds) {
        now.store(microseconds);
        vond_clock_moved();
    }

  private:
    const int64_t step;
    std::atomic<int64_t> now;
};

// The program's clock standing still at the wall clock's time. While a
// window test holds one, no connect, TLS or login deadline passes by itself:
// only what the test server does ends a connect attempt, however slowly the
// machine runs.
class still_clock : public stepping_clock {
  public:
    still_clock() : stepping_clock(0, vond_clock_wall_us()) {}
};
