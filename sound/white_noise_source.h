// white_noise_source: plain white noise for a given time. Draws from its own
// generator, seeded from the global one at construction, so the audio thread
// never waits on the global generator's lock.
#pragma once

#include "runtime/random.h"
#include "sound/mixer_source.h"

class white_noise_source final : public mixer_source {
  public:
    explicit white_noise_source(int32_t length_ms);
    int next_sample(int16_t *left, int16_t *right) override;

    int32_t remaining;

  private:
    vond_random_generator generator;
};
