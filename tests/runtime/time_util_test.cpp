#include "runtime/time_util.h"

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "tests/support/poll_until.h"

// Read between two readings of the system clock, whatever the pauses between.
TEST(TimeUtil, SecondsAndMicrosecondsAgreeWithSystemClock) {
    auto system_us = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    int64_t before = system_us();
    int64_t us = vond_gettimeofday_useconds();
    int64_t s = vond_gettimeofday_seconds();
    int64_t after = system_us();
    EXPECT_LE(before, us);
    EXPECT_LE(us, after);
    EXPECT_LE(us / 1000000, s);
    EXPECT_LE(s, after / 1000000);
}

// 1050 ms needs both the seconds and the nanoseconds part of the request. A
// sleep never ends early; how late it ends depends on the machine.
TEST(TimeUtil, SleepSplitsSecondsAndMilliseconds) {
    auto start = std::chrono::steady_clock::now();
    vond_sleep_ms(1050);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1050));

    // Zero and negative requests return (a wait here would be a huge sleep);
    // the limit only turns a hang into a failure.
    auto done = std::async(std::launch::async, [] {
        vond_sleep_ms(0);
        vond_sleep_ms(-10);
    });
    EXPECT_EQ(done.wait_for(hang_limit), std::future_status::ready);
}
