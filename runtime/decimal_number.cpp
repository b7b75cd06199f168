/*
 * Reads a signed decimal integer into an unsigned magnitude that saturates, then checks it against
 * low and high. The result reports which side the value falls out on, and end is set even when the
 * range check fails.
 */
#include "runtime/decimal_number.h"

vond_decimal_result vond_read_decimal(const char *text, int64_t low, int64_t high, int64_t *out,
                                      const char **end) {
    if (end) *end = text;
    if (!text) return vond_decimal_none;
    const char *p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (*p < '0' || *p > '9') return vond_decimal_none;
    // The magnitude saturates just past the largest one an int64 can take
    // (that of INT64_MIN), so it cannot overflow however many digits follow.
    const uint64_t ceiling = uint64_t(INT64_MAX) + 1;
    const uint64_t saturated = ceiling + 1;
    uint64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Past this bound one more digit could overflow uint64, so the magnitude jumps to
        // saturated. Saturated is itself above the bound, so every later digit only continues.
        if (magnitude > (UINT64_MAX - 9) / 10) {
            magnitude = saturated;
            continue;
        }
        magnitude = magnitude * 10 + uint64_t(*p - '0');
        if (magnitude > ceiling) magnitude = saturated;
    }
    if (end) *end = p;
    if (!negative) {
        if (magnitude > uint64_t(INT64_MAX) || int64_t(magnitude) > high) return vond_decimal_above;
        if (int64_t(magnitude) < low) return vond_decimal_below;
        *out = int64_t(magnitude);
        return vond_decimal_ok;
    }
    if (magnitude > ceiling) return vond_decimal_below;
    // A magnitude of exactly 2^63 fits only as a negative value, so "-9223372036854775808" gives
    // INT64_MIN.
    const int64_t value = magnitude == ceiling ? INT64_MIN : -int64_t(magnitude);
    if (value < low) return vond_decimal_below;
    if (value > high) return vond_decimal_above;
    *out = value;
    return vond_decimal_ok;
}
