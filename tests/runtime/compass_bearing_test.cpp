/*
 * Checks that compass_bearing gives the direction of (dx, dy) in degrees counterclockwise from +dx
 * within [0, 360), rounded, while compass_bearing_real keeps the fraction.
 */
#include "runtime/compass_bearing.h"

#include <gmock/gmock.h>

// (3, -1) lies at 341.57 degrees and rounds to 342; the zero vector yields 90.
TEST(compass_bearing, quadrants_and_the_zero_vector) {
    struct {
        int dx, dy, bearing;
    } cases[] = {{0, 0, 90},   {1, 0, 0},    {0, 1, 90},    {-1, 0, 180},
                 {0, -1, 270}, {1, 1, 45},   {-1, -1, 225}, {1, -1, 315},
                 {-1, 1, 135}, {1000, 1, 0}, {3, -1, 342},  {-7, 2, 164}};
    for (auto &c : cases)
        EXPECT_EQ(c.bearing, compass_bearing(c.dx, c.dy)) << c.dx << "," << c.dy;
}

TEST(compass_bearing, real_form_is_unrounded) {
    EXPECT_DOUBLE_EQ(90.0, compass_bearing_real(0, 5));
    EXPECT_DOUBLE_EQ(270.0, compass_bearing_real(0, -5));
    EXPECT_NEAR(45.0, compass_bearing_real(2, 2), 1e-6);
    EXPECT_NEAR(225.0, compass_bearing_real(-2, -2), 1e-6);
    EXPECT_NEAR(360.0 - 18.434948823, compass_bearing_real(3, -1), 1e-6);
}
