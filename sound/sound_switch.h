// The system-wide sound switch as the sound side sees it. The client's
// configuration owns the setting and mirrors every change here (at load, from
// the menu, and when audio output cannot start); while it is off the "sound"
// tag is ignored. Starts on, like the setting. GUI thread only.
#pragma once

void vond_sound_set_switched_on(int on);
int vond_sound_is_switched_on();
