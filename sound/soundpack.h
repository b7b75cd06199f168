// The sound pack: finds a sound's Ogg Vorbis file (the player's custom folder,
// then the start-up directory's sound pack, then the downloaded one in the
// configuration directory), decodes it whole on first use, and plays it on
// the mixer for the server's "sound" tag. GUI thread.
#pragma once

#include "sound/soundpack_sound.h"

namespace vond_soundpack {

// The "sound" tag: plays the sound named by the first word of data. Ignored
// while the sound switch is off.
void parse_audio_tag(const char *data);

// The loaded record of a sound name, or null when the name is not a plain
// sound name, no file exists (looked up again next time) or the file is
// unusable (never tried again).
vond_soundpack_sound *get_sound_data(const char *name);

// 0 when path cannot be opened; else 1, with the record loaded (status 3)
// or marked unusable (status 99).
int load_from_file(vond_soundpack_sound *record, const char *path);

} // namespace vond_soundpack
