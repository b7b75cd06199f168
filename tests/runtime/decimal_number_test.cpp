/*
 * Table tests for vond_read_decimal, which reads an optional sign and a run of digits, checks the
 * value against an inclusive low and high, and reports through end how far it read. The value is
 * written only on vond_decimal_ok; every other result leaves the caller's -99 in place.
 */
#include "runtime/decimal_number.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(decimal_number, reads_sign_and_digits_and_reports_the_range) {
    struct row {
        const char *text;
        int64_t low, high;
        vond_decimal_result result;
        int64_t value; // when ok
        int used;      // characters up to the end of the digits
    };
    // used counts through the last digit even when the value is out of range. A sign with no
    // digits, or a leading space, reads nothing and leaves end at the start. The 20-digit rows
    // must report the right side, not a wrapped value.
    const row rows[] = {
        {"42", 0, 100, vond_decimal_ok, 42, 2},
        {"+7 x", 0, 100, vond_decimal_ok, 7, 2},
        {"-12abc", -100, 100, vond_decimal_ok, -12, 3},
        {"101", 0, 100, vond_decimal_above, 0, 3},
        {"-1", 0, 100, vond_decimal_below, 0, 2},
        {"5", 10, 20, vond_decimal_below, 0, 1},
        {"-5", -20, -10, vond_decimal_above, 0, 2},
        {"", 0, 1, vond_decimal_none, 0, 0},
        {"-", 0, 1, vond_decimal_none, 0, 0},
        {"+x", 0, 1, vond_decimal_none, 0, 0},
        {" 1", 0, 1, vond_decimal_none, 0, 0},
        {"2147483647", INT32_MIN, INT32_MAX, vond_decimal_ok, INT32_MAX, 10},
        {"2147483648", INT32_MIN, INT32_MAX, vond_decimal_above, 0, 10},
        {"-2147483648", INT32_MIN, INT32_MAX, vond_decimal_ok, INT32_MIN, 11},
        {"-2147483649", INT32_MIN, INT32_MAX, vond_decimal_below, 0, 11},
        {"9223372036854775807", INT64_MIN, INT64_MAX, vond_decimal_ok, INT64_MAX, 19},
        {"9223372036854775808", INT64_MIN, INT64_MAX, vond_decimal_above, 0, 19},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, vond_decimal_ok, INT64_MIN, 20},
        {"-9223372036854775809", INT64_MIN, INT64_MAX, vond_decimal_below, 0, 20},
        // Values that would wrap a 64-bit accumulator into range again.
        {"18446744073709551617", INT64_MIN, INT64_MAX, vond_decimal_above, 0, 20},
        {"-18446744073709551617", INT64_MIN, INT64_MAX, vond_decimal_below, 0, 21},
    };
    for (const row &r : rows) {
        int64_t value = -99;
        const char *end = nullptr;
        EXPECT_EQ(vond_read_decimal(r.text, r.low, r.high, &value, &end), r.result) << r.text;
        EXPECT_EQ(end - r.text, r.used) << r.text;
        EXPECT_EQ(value, r.result == vond_decimal_ok ? r.value : -99) << r.text;
    }
}

// A run longer than any 64-bit value still ends at its first non-digit and reports above. A null
// text gives none and sets end to null.
TEST(decimal_number, any_run_of_digits_is_read_to_its_end) {
    const std::string digits(5000, '9');
    const std::string text = digits + "x";
    int64_t value = 0;
    const char *end = nullptr;
    EXPECT_EQ(vond_read_decimal(text.c_str(), 0, INT64_MAX, &value, &end), vond_decimal_above);
    EXPECT_EQ(*end, 'x');
    EXPECT_EQ(vond_read_decimal(nullptr, 0, 1, &value, &end), vond_decimal_none);
    EXPECT_EQ(end, nullptr);
}

} // namespace
