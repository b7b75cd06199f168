// The web-login token the game server hands over on the packet link (name,
// public key, private key), kept for the life of the connection. Either all
// three texts are set or none; the keys are never logged. GUI thread only.
#pragma once

// Empties the store, then stores the token when all three texts are non-NULL
// and non-empty (each cut at 5999 characters).
void vond_web_login_token_set(const char *name, const char *public_key, const char *private_key);
// Forgets the token (connection closed).
void vond_web_login_token_clear();
// The stored name; empty when no token is stored.
const char *vond_web_login_token_get_name();
