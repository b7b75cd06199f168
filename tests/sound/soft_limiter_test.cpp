/*
 * Checks mixer_soft_limit at fixed points and across every sum from -300000 to 300000: sums pass
 * unchanged up to 16384, larger ones are compressed, and the output saturates at ±32767 without
 * ever reaching -32768.
 */
#include "sound/soft_limiter.h"

#include <gtest/gtest.h>

TEST(soft_limiter, known_points) {
    const struct {
        int32_t sum;
        int16_t out;
    } cases[] = {
        {0, 0},
        {16383, 16383},
        {16384, 16384},
        {40000, 21384},
        {65534, 24575},
        {262143, 32767},
        {300000, 32767},
        {2147483647, 32767},
        {-16383, -16383},
        {-20000, -17288},
        {-200000, -30825},
        {-262143, -32766},
        {-300000, -32767},
        {-2147483647 - 1, -32767},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mixer_soft_limit(c.sum), c.out) << "sum " << c.sum;
}

// The curve must be monotonic and without jumps across every segment edge,
// and never reach -32768.
TEST(soft_limiter, continuous_and_monotonic) {
    int16_t previous = mixer_soft_limit(-300000);
    // Stepping one unit at a time, each output may stay the same or rise by one, so any segment
    // edge with a jump or a dip fails at its exact sum.
    for (int32_t x = -299999; x <= 300000; x++) {
        int16_t y = mixer_soft_limit(x);
        ASSERT_GE(y, previous) << "at " << x;
        ASSERT_LE(y - previous, 1) << "jump at " << x;
        ASSERT_GT(y, -32768);
        previous = y;
    }
}
