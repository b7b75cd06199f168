// Base64 (RFC 4648, standard alphabet, '=' fill) into a fixed string, as the
// HTTP client's Basic authorization header needs; decoders for completeness.
#pragma once

class vond_fixed_string;

// Appends the encoding of length bytes; characters go in only while out holds
// at most 5998, so a long encoding stops at 5999. Returns 1 when the result is
// at most 5998 characters, 0 when it reached 5999 (or bytes is NULL).
int vond_base64_encode(vond_fixed_string &out, const void *bytes, int length);
int vond_base64_encode_string(vond_fixed_string &out, const char *text);

// Alphabet maps: a value outside 0-63 gives '='; a character outside the
// alphabet gives 0.
char vond_base64_char(int value);
int vond_base64_value(char character);

// Decodes text up to '=' or its end into buffer (no NUL added); returns the
// byte count, or 0 for a NULL or empty text, a leading '=', or a full buffer.
int vond_base64_decode(void *buffer, int size, const char *text);

// Appends decoded bytes to out; 1 when out stayed at most 5998 characters.
int vond_base64_decode_append(vond_fixed_string &out, const char *text);
