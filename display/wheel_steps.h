// Turns mouse-wheel events into whole wheel steps. Only the vertical axis
// scrolls text; the sign of the rotation gives the direction; the small
// rotations of smooth scrolling (touchpads, GTK3) add up until they make a
// full step, and a change of direction drops what was gathered.
#pragma once

#include <cstdint>

class wxMouseEvent;

class vond_wheel_steps {
  public:
    // Steps away from the user (positive) or toward the user (negative);
    // 0 for a horizontal event or a rotation still short of a step.
    int steps(const wxMouseEvent &event);
    int steps(int axis_vertical, int rotation, int delta);

  private:
    int32_t rest = 0;
};
