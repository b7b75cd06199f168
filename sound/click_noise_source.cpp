/*
 * Produces the click from pseudo-random noise that is scaled by the remaining fraction and
 * low-passed by an accumulator that keeps 15/16 of itself each sample.
 */
#include "sound/click_noise_source.h"

int click_noise_source::next_sample(int16_t *left, int16_t *right) {
    // 32-bit wrap-around congruential step, done unsigned to stay defined.
    seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 1103515245u + 12345u);
    // The low 12 bits give noise in -2048..2047.
    int32_t noise = (seed & 0xFFF) - 2048;
    acc = (remaining * 2048 / length) * noise + acc - (acc >> 4);
    int16_t sample = static_cast<int16_t>(acc / 4096);
    *left = sample;
    *right = sample;
    remaining -= 1;
    return remaining > 0 ? 1 : 0;
}
