/*
 * Defines the two shared audio flags, both starting at 0: off, nothing pending.
 */
#include "sound/audio_flags.h"

std::atomic<int> audio_enabled{0};
std::atomic<int> audio_pending{0};
