// The software mixer: an active list of sources mixed one frame at a time on
// the audio thread, and a finished list of ended sources that the GUI thread
// deletes. Lock order: active list, then finished list; both are held only
// for a few pointer moves, never while deleting.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/mixer_source.h"

// GUI thread. Takes ownership and puts the source at the head of the active
// list, then purges (so with audio off the new source is deleted at once).
void mixer_add_source(std::unique_ptr<mixer_source> source);

// GUI thread. The number of sources on the active list.
int mixer_active_count();

// GUI thread. With audio off, deletes every active source; always deletes
// every finished one.
void mixer_purge();

// Audio thread. Sums one frame of every active source, moves ended sources to
// the finished list and soft-limits the sums.
void mixer_mix_frame(int16_t *left, int16_t *right);

// Deletes every source of a detached list (no lock taken).
void mixer_delete_list(mixer_source *head);
