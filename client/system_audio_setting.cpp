#include "client/system_audio_setting.h"

int32_t system_audio_enable = 1;

void set_system_audio(int32_t enable) {
    system_audio_enable = enable ? 1 : 0;
}
