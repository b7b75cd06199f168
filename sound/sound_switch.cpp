/*
 * Keeps the switch as exactly 0 or 1, starting at 1.
 */
#include "sound/sound_switch.h"

namespace {
int switched_on = 1;
}

void vond_sound_set_switched_on(int on) {
    switched_on = on != 0 ? 1 : 0;
}

int vond_sound_is_switched_on() {
    return switched_on;
}
