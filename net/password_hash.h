// Password final hashes on SHA-256. The handshake derives a final hash from a
// password and an h1 header ("00:LL:salt", LL = hex digits kept); a stored
// full_hash record is that header, ':' and the final hash. Final hashes shorter
// than 32 hex digits are refused everywhere: a short one is nearly no secret.
#pragma once

class vond_fixed_string;

enum { vond_password_min_hash_digits = 32 };

// 1 and the final hash appended, or 0 (logged) for a bad header.
int vond_password_regenerate_final_hash_from_h1(vond_fixed_string &out, const char *h1,
                                                const char *password);
// 1 when password matches the full_hash record (compared in constant time).
int vond_check_password_hash(const char *full_hash, const char *password);
// Appends a new record "00:20:salt:<32 hex digits>"; NULL counts as "(null)".
void vond_password_make_full_hash(vond_fixed_string &out, const char *salt, const char *password);
// The text before the last ':' (the h1 header); 1 or 0.
int vond_password_extract_h1_header(vond_fixed_string &out, const char *full_hash);
// The text after the last ':'; 1 only when that is not empty.
int vond_password_extract_final_hash(vond_fixed_string &out, const char *full_hash);
// 0 for passwords under 6 characters or on the list of common passwords.
int vond_password_is_acceptable(const char *password);
