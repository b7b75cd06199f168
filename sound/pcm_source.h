// pcm_mono_source and pcm_stereo_source: a playout of a decoded sound. The
// samples belong to the sound cache and outlive the source; the source only
// reads them. Each source counts itself in its sound's playout counter.
#pragma once

#include "sound/mixer_source.h"
#include "sound/playout_counter.h"

class pcm_source_base : public mixer_source {
  public:
    // counter may be null (nothing is counted).
    pcm_source_base(const int16_t *data, int32_t size, vond_playout_counter *counter);
    ~pcm_source_base() override;

    int32_t position = 0; // bytes
    int32_t size;         // bytes
    const int16_t *data;  // native-order samples, interleaved when stereo
    vond_playout_counter *playout_counter;
};

class pcm_mono_source final : public pcm_source_base {
  public:
    using pcm_source_base::pcm_source_base;
    int next_sample(int16_t *left, int16_t *right) override;
};

class pcm_stereo_source final : public pcm_source_base {
  public:
    using pcm_source_base::pcm_source_base;
    int next_sample(int16_t *left, int16_t *right) override;
};
