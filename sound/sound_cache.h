// The sound cache: the records of sound names that resolved to a file, found
// by key through a hash table under one mutex. Records are never removed.
// Names that resolved to nothing are not kept, so a hostile server's stream
// of made-up names costs no memory and the next tag looks for a file again.
#pragma once

#include <memory>

#include "sound/soundpack_sound.h"

namespace vond_soundpack {

// The cached record whose key equals key exactly, or null.
vond_soundpack_sound *find_sound(const char *key);
// Caches a record whose name resolved to a file and gives back the cached
// record: this one, or the one already cached under its key.
vond_soundpack_sound *keep_sound(std::unique_ptr<vond_soundpack_sound> record);
// Number of cached records.
int cached_sound_count();

} // namespace vond_soundpack
