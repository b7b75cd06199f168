// UTF-8 to 7-bit ASCII with transliteration: letters with diacritics become
// their base letters, symbols short texts, anything unknown '.'. Decoding
// never reads past the terminating NUL, however malformed the input.
#pragma once

#include <cstdint>

class vond_fixed_string;

// Decodes one sequence of text into *code_out; returns the position after it,
// or NULL at the terminating NUL.
const char *utf8_decode(const char *text, uint32_t *code_out);

// The transliteration of a code point of 128 or more, or NULL when none.
const char *unicode_to_ascii(uint32_t code);

// Appends the conversion of text to out (cut by the fixed string's rules).
void utf8_to_ascii(const char *text, vond_fixed_string &out);

// The same into buffer of size bytes: at most size-1 characters and a NUL.
// Returns the number of characters stored; 0 for a NULL buffer or size < 1.
int utf8_to_ascii_buffer(const char *text, char *buffer, int size);
