#include "runtime/time_util.h"

#include <chrono>

#include <gtest/gtest.h>

TEST(TimeUtil, SecondsAndMicrosecondsAgreeWithSystemClock) {
    int64_t us = vond_gettimeofday_useconds();
    int64_t s = vond_gettimeofday_seconds();
    int64_t sys_us = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    EXPECT_GE(s, us / 1000000);
    EXPECT_LE(s, us / 1000000 + 1);
    EXPECT_LT(std::llabs(sys_us - us), 1000000);
}

// 1050 ms needs both the seconds and the nanoseconds part of the request.
TEST(TimeUtil, SleepSplitsSecondsAndMilliseconds) {
    auto start = std::chrono::steady_clock::now();
    vond_sleep_ms(1050);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    EXPECT_GE(elapsed, 1050);
    EXPECT_LT(elapsed, 5000);

    start = std::chrono::steady_clock::now();
    vond_sleep_ms(0);
    vond_sleep_ms(-10);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}
