// bump_tone_source: the dull bump of a failed move, 15 ms of a triangle wave
// of about 99 Hz with an amplitude of about 8192.
#pragma once

#include "sound/mixer_source.h"

class bump_tone_source final : public mixer_source {
  public:
    int next_sample(int16_t *left, int16_t *right) override;

    int32_t remaining = 661;
    int32_t length = 661;
    int32_t peak = 8192;
    int32_t step = 74;
    int16_t value = 0;
};
