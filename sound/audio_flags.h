// The two flags shared by the GUI thread and the audio callback.
// audio_enabled: 1 while audio output is wanted; the callback keeps the stream
// running only while it is 1, and while it is 0 the mixer drops new sources.
// audio_pending: 1 from a successful start until the callback's first run.
#pragma once

#include <atomic>

extern std::atomic<int> audio_enabled;
extern std::atomic<int> audio_pending;
