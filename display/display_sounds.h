// The sounds the display windows make: a button's click and the automap's
// bump when a walk meets a wall. display/ plays nothing itself (it does not
// link the sound side); the client points the player at its mixer once at
// start-up. Until then, or with NULL, the windows are silent. GUI thread only.
#pragma once

enum class vond_display_sound { button_click, walk_fail_bump };

using vond_display_sound_player = void (*)(vond_display_sound sound);

void set_display_sound_player(vond_display_sound_player player);
void play_display_sound(vond_display_sound sound);
