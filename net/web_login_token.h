// The web-login token the game server hands over on the packet link (name,
// public key, private key), kept for the life of the connection so a web page
// for the logged-in character can be opened with it. Either all three texts
// are set or none; the keys are never logged. GUI thread only.
#pragma once

class vond_fixed_string;

// Empties the store, then stores the token when all three texts are non-NULL
// and non-empty (each cut at 5999 characters).
void vond_web_login_token_set(const char *name, const char *public_key, const char *private_key);
// Forgets the token (connection closed).
void vond_web_login_token_clear();
// The stored name; empty when no token is stored.
const char *vond_web_login_token_get_name();

// Appends "session/<public key>/<D>/<R>/<name>": R is 12 characters 0-9, a-v
// from the system's secure random source, D the first 12 hex digits of the
// SHA-256 of private key, ':' and R. 1 done; 0 with nothing appended when no
// token is stored, the name or public key holds a byte outside letters,
// digits and "._~-", or the path would not fit.
int vond_web_login_token_build_session_path(vond_fixed_string &out);
// The same with R given (12 characters); for tests.
int vond_web_login_token_build_session_path_with(vond_fixed_string &out, const char *random_part);
