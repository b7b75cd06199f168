// The system-wide sound switch, on by default. It lives here alone until the
// configuration records take it over (they load and save it).
#pragma once

#include <cstdint>

extern int32_t system_audio_enable;

// Stores the switch (any non-zero value is on).
void set_system_audio(int32_t enable);
