// The sound cache: one process-wide list of sound records, newest first,
// guarded by its own mutex. Records are never removed.
#pragma once

#include "sound/soundpack_sound.h"

namespace vond_soundpack {

// The record whose key equals key exactly, or a new empty one put at the
// head of the list. Null only for a null key.
vond_soundpack_sound *find_or_add_sound(const char *key);

} // namespace vond_soundpack
