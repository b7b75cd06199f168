/*
 * Produces the bump as a triangle wave that turns its step around at plus or minus peak, giving
 * the same sample on both channels.
 */
#include "sound/bump_tone_source.h"

int bump_tone_source::next_sample(int16_t *left, int16_t *right) {
    value = static_cast<int16_t>(value + step);
    // With step 74 the value climbs from 0 to 8214, which is at least 8192, so it turns and falls.
    if (value >= peak) step = -step;
    if (value <= -peak) step = -step;
    *left = value;
    *right = value;
    remaining -= 1;
    return remaining > 0 ? 1 : 0;
}
