// mixer_source: one sound on the software mixer. The mixer owns every source
// handed to mixer_add_source and deletes it on the GUI thread after it ended.
// next_sample runs on the audio thread: no allocation, no locks, no logging.
#pragma once

#include <cstdint>

class mixer_source {
  public:
    mixer_source() = default;
    virtual ~mixer_source() = default;
    mixer_source(const mixer_source &) = delete;
    mixer_source &operator=(const mixer_source &) = delete;

    // 1 = a sample was delivered and the source goes on; 0 = it has ended
    // (a sample written together with 0 is not mixed).
    virtual int next_sample(int16_t *left, int16_t *right) = 0;

    // Link in the mixer's active or finished list; only the mixer touches it.
    mixer_source *next = nullptr;
};
