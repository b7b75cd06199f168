/*
 * Holds one function pointer; playing calls it when set and does nothing otherwise.
 */
#include "display/display_sounds.h"

namespace {

vond_display_sound_player current_player = nullptr;

} // namespace

void set_display_sound_player(vond_display_sound_player player) {
    current_player = player;
}

void play_display_sound(vond_display_sound sound) {
    if (current_player) current_player(sound);
}
