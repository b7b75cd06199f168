/*
 * Forwards a toolkit wheel event's axis, rotation and delta to the numeric overload, which carries
 * leftover rotation in rest between calls.
 */
#include "display/wheel_steps.h"

#include <wx/event.h>

int vond_wheel_steps::steps(const wxMouseEvent &event) {
    return steps(event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL, event.GetWheelRotation(),
                 event.GetWheelDelta());
}

int vond_wheel_steps::steps(int axis_vertical, int rotation, int delta) {
    if (!axis_vertical || rotation == 0) return 0;
    if (delta <= 0) delta = 120;
    // With delta 120, rest 60 and then rotation -30 gives total -30, so no step and rest -30, not
    // 30.
    if ((rotation > 0) != (rest > 0) && rest != 0) rest = 0;
    // Bounded so that no run of events can overflow.
    int64_t total = static_cast<int64_t>(rest) + rotation;
    int64_t whole = total / delta;
    rest = static_cast<int32_t>(total - whole * delta);
    if (whole > 1000) whole = 1000;
    if (whole < -1000) whole = -1000;
    return static_cast<int>(whole);
}
