#include "runtime/clock.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/time_util.h"
#include "tests/support/stepping_clock.h"

namespace {

// A test's clock serves every reading while installed; removed, the
// system's clocks are back.
TEST(Clock, InstalledClockServesBothReadingsUntilRemoved) {
    {
        stepping_clock clock(250, 1000000000);
        EXPECT_EQ(vond_clock_wall_us(), 1000000250);
        EXPECT_EQ(vond_clock_monotonic_us(), 1000000500);
        clock.advance_us(1000);
        EXPECT_EQ(vond_clock_wall_us(), 1000001750);
        EXPECT_EQ(vond_clock_wall_coarse_us(), 1000002000);
    }
    const int64_t before = vond_gettimeofday_useconds();
    const int64_t wall = vond_clock_wall_us();
    EXPECT_GE(wall, before);
    EXPECT_LE(wall, vond_gettimeofday_useconds());
    // The coarse reading trails by a timer tick at most, never leads.
    const int64_t coarse = vond_clock_wall_coarse_us();
    EXPECT_GE(coarse, before - 1000000);
    EXPECT_LE(coarse, vond_gettimeofday_useconds());
    // The same clock as the millisecond reading.
    const int64_t ms_before = vond_monotonic_ms();
    const int64_t monotonic = vond_clock_monotonic_us();
    EXPECT_GE(monotonic / 1000, ms_before);
    EXPECT_LE(monotonic / 1000, vond_monotonic_ms());
}

// The thread's CPU reading comes from the test's clock too; the system's
// does not move while the thread sleeps, however long the sleep lasts.
TEST(Clock, ThreadCpuReadingIsTheTestsClockOrTheThreadsOwnTime) {
    {
        stepping_clock clock(0, 1000000000);
        clock.advance_us(7000);
        EXPECT_EQ(vond_clock_thread_cpu_us(), 1000007000);
    }
    const int64_t cpu_before = vond_clock_thread_cpu_us();
    const int64_t wall_before = vond_clock_monotonic_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t cpu_spent = vond_clock_thread_cpu_us() - cpu_before;
    EXPECT_GE(vond_clock_monotonic_us() - wall_before, 200000);
    EXPECT_GE(cpu_spent, 0);
    EXPECT_LT(cpu_spent, 100000);
}

} // namespace
