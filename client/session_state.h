// Where the game session stands: the window keeps one of these in its
// session_state, and the pieces it owns read it through a reference.
#pragma once

enum {
    session_not_logged_in = 0,
    session_new_character = 1,
    session_playing = 2,
    session_logged_off = 3
};
