#include "sound/pcm_fade.h"

namespace {

// The fade length n in samples (all channels together), or 0 when nothing
// is to be done: n <= 0, or n above the sound's frame count.
int64_t fade_samples(const vond_ogg_pcm *pcm, int ms) {
    if (pcm->data == nullptr || pcm->channels < 1 || pcm->rate < 1) return 0;
    int64_t n = int64_t(ms) * pcm->rate * pcm->channels / 1000;
    int64_t frames = pcm->size / pcm->channels / 2;
    if (n <= 0 || n > frames) return 0;
    return n;
}

} // namespace

void pcm_fade_in(vond_ogg_pcm *pcm, int ms) {
    int64_t n = fade_samples(pcm, ms);
    int16_t *s = pcm->data.get();
    for (int64_t i = 0; i < n; i++)
        s[i] = static_cast<int16_t>(s[i] * i / n);
}

void pcm_fade_out(vond_ogg_pcm *pcm, int ms) {
    int64_t n = fade_samples(pcm, ms);
    int16_t *s = pcm->data.get();
    int64_t last = pcm->size / 2 - 1;
    for (int64_t j = 0; j < n; j++)
        s[last - j] = static_cast<int16_t>(s[last - j] * j / n);
}
