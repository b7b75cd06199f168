// Linear fades over the first or last ms milliseconds of decoded samples,
// so an effect never starts or stops with a click. Both do nothing when the
// fade would be empty or longer than the sound.
#pragma once

#include "sound/ogg_decoder.h"

void pcm_fade_in(vond_ogg_pcm *pcm, int ms);
void pcm_fade_out(vond_ogg_pcm *pcm, int ms);
