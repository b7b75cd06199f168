// vond_read_decimal: the one reader of decimal numbers in outside text (server
// tags, command words, settings, environment), so that every caller meets the
// same overflow rule: a number outside the caller's range is reported, never
// wrapped or cut to some other value.
#pragma once

#include <cstdint>

enum vond_decimal_result {
    vond_decimal_none = 0,   // no digit at text (after an optional sign)
    vond_decimal_ok = 1,     // *out holds the value
    vond_decimal_above = -1, // digits whose value lies above high
    vond_decimal_below = -2, // digits whose value lies below low
};

// Reads an optional '+' or '-' and the decimal digits after it at text. *out
// is written only for vond_decimal_ok; end, when given, is set after the last
// digit read (to text when there was none). Any run of digits is read to its
// end without overflow. low <= 0 <= high is not required.
[[nodiscard]] vond_decimal_result vond_read_decimal(const char *text, int64_t low, int64_t high,
                                                    int64_t *out, const char **end = nullptr);
