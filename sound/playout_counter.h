// vond_playout_counter: how many PCM sources of one cached sound exist. The
// sources count themselves in and out; the sound tag reads it to cap playouts.
#pragma once

#include <cstdint>

#include "runtime/mutex.h"

class vond_playout_counter {
  public:
    void add(int32_t delta) {
        vond_mutex_lock hold(mutex);
        count += delta;
    }
    int32_t get() {
        vond_mutex_lock hold(mutex);
        return count;
    }

  private:
    vond_mutex mutex;
    int32_t count = 0;
};
