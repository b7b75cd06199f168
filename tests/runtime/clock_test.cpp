#include "runtime/clock.h"

#include <gtest/gtest.h>

#include "runtime/time_util.h"
#include "tests/support/stepping_clock.h"

namespace {

// A test's clock serves both readings while installed; removed, the
// system's clocks are back.
TEST(Clock, InstalledClockServesBothReadingsUntilRemoved) {
    {
        stepping_clock clock(250, 1000000000);
        EXPECT_EQ(vond_clock_wall_us(), 1000000250);
        EXPECT_EQ(vond_clock_monotonic_us(), 1000000500);
        clock.advance_us(1000);
        EXPECT_EQ(vond_clock_wall_us(), 1000001750);
    }
    const int64_t before = vond_gettimeofday_useconds();
    const int64_t wall = vond_clock_wall_us();
    EXPECT_GE(wall, before);
    EXPECT_LE(wall, vond_gettimeofday_useconds());
    // The same clock as the millisecond reading.
    const int64_t ms_before = vond_monotonic_ms();
    const int64_t monotonic = vond_clock_monotonic_us();
    EXPECT_GE(monotonic / 1000, ms_before);
    EXPECT_LE(monotonic / 1000, vond_monotonic_ms());
}

} // namespace
