/*
 * Generates stereo white noise for a fixed number of samples.
 */
#include "sound/white_noise_source.h"

// At 44.1 kHz, 250 ms gives 11025 samples; the product is taken in 64 bits.
white_noise_source::white_noise_source(int32_t length_ms)
    : remaining(static_cast<int32_t>(static_cast<int64_t>(length_ms) * 44100 / 1000)) {
    generator.reset();
    generator.mix(static_cast<uint32_t>(vond_random_u64()));
}

// Each channel takes a draw's low 12 bits minus 2048, giving -2048 to 2047; returns 0 with the
// last sample.
int white_noise_source::next_sample(int16_t *left, int16_t *right) {
    *left = static_cast<int16_t>((static_cast<uint32_t>(generator.next_u64()) & 0xFFF) - 2048);
    *right = static_cast<int16_t>((static_cast<uint32_t>(generator.next_u64()) & 0xFFF) - 2048);
    remaining -= 1;
    return remaining > 0 ? 1 : 0;
}
