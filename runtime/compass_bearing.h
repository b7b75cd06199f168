// Bearing of a vector in whole degrees: 0 along +x, growing toward +y
// (clockwise on screen), as the automap points toward a target.
#pragma once

// 0 to 360; (0, 0) gives 90. The rounding constants are part of the result.
int compass_bearing(int dx, int dy);

// The same without rounding, in floating point; not used by the client.
double compass_bearing_real(double dx, double dy);
