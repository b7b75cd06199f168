#include "client/system_audio_setting.h"

#include "sound/sound_switch.h"

int32_t system_audio_enable = 1;

void set_system_audio(int32_t enable) {
    system_audio_enable = enable ? 1 : 0;
    // The sound side ignores "sound" tags while this is off.
    vond_sound_set_switched_on(system_audio_enable);
}
