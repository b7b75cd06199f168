/*
 * Plays cached samples by byte position, two bytes per mono frame and four per stereo frame. Each
 * source counts itself in its sound's playout counter from construction to destruction.
 */
#include "sound/pcm_source.h"

pcm_source_base::pcm_source_base(const int16_t *samples, int32_t bytes,
                                 vond_playout_counter *counter)
    : size(bytes < 0 ? 0 : bytes), data(samples), playout_counter(counter) {
    if (data == nullptr) size = 0;
    if (playout_counter != nullptr) playout_counter->add(1);
}

pcm_source_base::~pcm_source_base() {
    if (playout_counter != nullptr) playout_counter->add(-1);
}

int pcm_mono_source::next_sample(int16_t *left, int16_t *right) {
    // A trailing odd byte or partial frame is never read; the source ends there instead.
    if (size - position < 2) return 0;
    int16_t sample = data[position / 2];
    *left = sample;
    *right = sample;
    position += 2;
    return 1;
}

int pcm_stereo_source::next_sample(int16_t *left, int16_t *right) {
    if (size - position < 4) return 0;
    *left = data[position / 2];
    *right = data[position / 2 + 1];
    position += 4;
    return 1;
}
