#include "client/system_audio_setting.h"

#include <gtest/gtest.h>

#include "sound/sound_switch.h"

// The sound side must follow the switch, or "sound" tags would still be
// decoded after audio output was found missing and switched off.
TEST(system_audio_setting, the_sound_side_follows_the_switch) {
    set_system_audio(0);
    EXPECT_EQ(system_audio_enable, 0);
    EXPECT_EQ(vond_sound_is_switched_on(), 0);
    set_system_audio(7);
    EXPECT_EQ(system_audio_enable, 1);
    EXPECT_NE(vond_sound_is_switched_on(), 0);
}
