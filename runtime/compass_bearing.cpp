/*
 * Turns a vector into a bearing in degrees: atan of |dy/dx| gives an angle, the signs of dx and dy
 * place it in a quadrant, and the result is wrapped into 0 to 360.
 */
#include "runtime/compass_bearing.h"

#include <cmath>

int compass_bearing(int dx, int dy) {
    if (dx == 0 && dy == 0) return 90;
    // 6.2832 and the 0.001 offset are deliberate: stored automap directions
    // were computed with them.
    double ratio = std::fabs(static_cast<double>(dy) / (static_cast<double>(dx) + 0.001));
    // For example, dx = 1 and dy = 1 give ratio 0.999 and 44.97 degrees, which rounds to 45.
    int a = static_cast<int>(std::floor(std::atan(ratio) * 360.0 / 6.2832 + 0.5));
    int n;
    if (dx >= 0)
        n = dy >= 0 ? a : -a;
    else
        n = dy < 0 ? a - 180 : 180 - a;
    while (n < 0)
        n += 360;
    while (n > 360)
        n -= 360;
    return n;
}

double compass_bearing_real(double dx, double dy) {
    // A zero dx, or a NaN one, returns straight away, so the division below never divides by zero.
    if (!(std::fabs(dx) > 0.0)) return dy >= 0 ? 90.0 : 270.0;
    double a = std::atan(std::fabs(dy / dx)) * 180.0 / 3.141592654;
    double n;
    if (dx >= 0)
        n = dy >= 0 ? a : -a;
    else
        n = dy < 0 ? a - 180.0 : 180.0 - a;
    while (n < 0)
        n += 360.0;
    while (n > 360.0)
        n -= 360.0;
    return n;
}
