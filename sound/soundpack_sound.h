// vond_soundpack_sound: the cache record of one sound name. Created on the
// first tag that names the sound and kept for the whole run; once loaded its
// samples never change, so playing sources may read them without a lock.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/playout_counter.h"

enum {
    vond_sound_not_loaded = 0,
    vond_sound_loaded = 3,        // from the start-up or downloaded sound pack
    vond_sound_loaded_custom = 5, // from the player's custom folder
    vond_sound_unusable = 99      // decoding failed; not tried again this run
};

struct vond_soundpack_sound {
    std::unique_ptr<int16_t[]> data; // interleaved when stereo; null until loaded or when empty
    int32_t size = 0;                // bytes
    int32_t channels = 0;
    char key[1000] = {}; // "soundpack/" + name + ".ogg"
    vond_soundpack_sound *next = nullptr;
    int32_t status = vond_sound_not_loaded;
    vond_playout_counter playout_counter;
};
