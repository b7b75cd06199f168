// The display windows' sounds on the mixer, as the client plays them, so
// that a test counts them among the mixer's sources.
#pragma once

#include "display/display_sounds.h"
#include "sound/bump_tone_source.h"
#include "sound/click_noise_source.h"
#include "sound/mixer.h"

#include <memory>

inline void play_test_sound_on_mixer(vond_display_sound sound) {
    if (sound == vond_display_sound::button_click)
        mixer_add_source(std::make_unique<click_noise_source>());
    else
        mixer_add_source(std::make_unique<bump_tone_source>());
}
