// click_noise_source: the click of a button press, 8 ms of low-passed noise
// fading out linearly. Deterministic: every click sounds the same.
#pragma once

#include "sound/mixer_source.h"

class click_noise_source final : public mixer_source {
  public:
    int next_sample(int16_t *left, int16_t *right) override;

    int32_t remaining = 352;
    int32_t length = 352;
    int32_t acc = 0;
    int32_t seed = 689052;
};
