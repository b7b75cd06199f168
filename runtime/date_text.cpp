/*
 * Formats a time as a long English date text, reads such a text back as MM/DD/YY, and converts
 * between duration texts and second counts. Parsing tries parse_units in table order. Output walks
 * text_units from the largest unit down and takes each unit's share out of the remainder. Every
 * routine appends to a caller's vond_fixed_string rather than replacing its text.
 */
#include "runtime/date_text.h"

#include "runtime/command_words.h"
#include "runtime/fixed_string.h"

#include <cstdio>
#include <cstring>

namespace {

const char *const month_names[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

const char *skip_blanks(const char *p) {
    while (*p && is_blank(*p))
        ++p;
    return p;
}

// Copies the word at p (up to a blank) into word, cut to size-1 characters.
void copy_word(const char *p, char *word, int size) {
    int n = 0;
    while (p[n] && !is_blank(p[n]) && n < size - 1) {
        word[n] = p[n];
        ++n;
    }
    word[n] = 0;
}

bool same_letters_folded(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        // Only ASCII capitals are folded, so "JANUARY" and "january" both match.
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return false;
    }
    // Both texts must end together, so a shortened form such as "Jan" matches no month.
    return *a == *b;
}

void append_two_digits(vond_fixed_string &out, const char *digits, int count) {
    // The last two of count digits, with a leading zero for a single digit.
    char text[3] = {'0', '0', 0};
    // Four digits such as "2024" keep "24", and zero digits leave "00".
    if (count >= 2) {
        text[0] = digits[count - 2];
        text[1] = digits[count - 1];
    } else if (count == 1) {
        text[1] = digits[0];
    }
    out.append(text);
}

struct duration_unit {
    const char *word;
    int64_t seconds;
};

// The first entry that is_abbreviation accepts wins, so a short form shared by two units goes to
// the earlier one in this order.
const duration_unit parse_units[] = {{"seconds,", 1},     {"minutes,", 60},   {"hours,", 3600},
                                     {"days,", 86400},    {"weeks,", 604800}, {"months,", 2629728},
                                     {"years,", 31556736}};

// Largest first, because each unit's count is taken from what the larger units left over.
const duration_unit text_units[] = {{"years", 31556736}, {"months", 2629728}, {"days", 86400},
                                    {"hours", 3600},     {"minutes", 60},     {"seconds", 1}};

// A bound far above any real period keeps the sum clear of overflow.
const int64_t max_duration_seconds = int64_t(1) << 53;

} // namespace

void vond_date_text(time_t time, vond_fixed_string &out) {
    struct tm local;
    // When the conversion fails, nothing is appended.
    if (!localtime_r(&time, &local)) return;
    char text[128];
    if (std::strftime(text, sizeof text, "%A, %B ", &local)) out.append(text);
    int day = local.tm_mday;
    const char *suffix = "th";
    // 11, 12 and 13 are not listed, so they take "th".
    if (day == 1 || day == 21 || day == 31)
        suffix = "st";
    else if (day == 2 || day == 22)
        suffix = "nd";
    else if (day == 3 || day == 23)
        suffix = "rd";
    std::snprintf(text, sizeof text, "%d%s, ", day, suffix);
    out.append(text);
    if (std::strftime(text, sizeof text, "%Y at %I:%M:%S %P", &local)) out.append(text);
}

void vond_date_text_to_numeric(const char *text, vond_fixed_string &out) {
    if (!text) return;
    const char *p = next_arg(text); // the month, after the weekday
    char word[64];
    copy_word(p ? p : "", word, sizeof word);
    int month = -1;
    // A word that matches no month name leaves month at -1.
    for (int i = 0; i < 12; ++i)
        if (same_letters_folded(word, month_names[i])) month = i;
    if (month < 0) {
        out.append("(unknown month)");
    } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%02d", month + 1);
        out.append(digits);
    }
    out.append_char('/');

    const char *day = p ? next_arg(p) : nullptr;
    day = day ? skip_blanks(day) : "";
    int day_digits = 0;
    // At most two leading digits are read, so "3rd," gives one digit and is written "03".
    while (day_digits < 2 && day[day_digits] >= '0' && day[day_digits] <= '9')
        ++day_digits;
    append_two_digits(out, day, day_digits);
    out.append_char('/');

    // When there is no day word, the year text is also empty, and both are written "00".
    const char *year = *day ? next_arg(day) : nullptr;
    year = year ? skip_blanks(year) : "";
    int year_digits = 0;
    // Up to 16 digits are counted so that only the last two are kept, so "2024" gives "24".
    while (year_digits < 16 && year[year_digits] >= '0' && year[year_digits] <= '9')
        ++year_digits;
    append_two_digits(out, year, year_digits);
}

int vond_parse_duration(const char *text, int64_t *seconds_out, vond_fixed_string &errors) {
    const char *p = text ? skip_blanks(text) : nullptr;
    if (!p || !*p) {
        errors.append("You must specify a time string.");
        return 0;
    }
    int64_t sum = 0;
    while (p && *p) {
        // Connecting "and" words are skipped wherever they appear.
        if (word_equals(p, "and")) {
            p = next_arg(p);
            continue;
        }
        int value = 0;
        if (!parse_integer_arg(p, &value)) {
            errors.append("Invalid time specified.  Format should be similar to:\n"
                          "3 years, 2 months, 16 days, 7 hours, 4 minutes");
            return 0;
        }
        const char *unit = next_arg(p);
        if (!unit) {
            errors.append("Invalid time specified.  Don't know if you means hours, minutes, etc.");
            return 0;
        }
        const duration_unit *found = nullptr;
        for (const duration_unit &u : parse_units) {
            if (is_abbreviation(unit, u.word)) {
                found = &u;
                break;
            }
        }
        if (!found) {
            errors.append("What time period would you like?  I can handle seconds, minutes,\n"
                          "hour, days, weeks, months, and years.");
            return 0;
        }
        // The value is an int and the largest unit is below 2^25, so each product stays under
        // 2^56. Checking the sum against ±2^53 after every step keeps the next addition inside
        // int64.
        sum += static_cast<int64_t>(value) * found->seconds;
        if (sum > max_duration_seconds || sum < -max_duration_seconds) {
            errors.append("Invalid time specified.  Format should be similar to:\n"
                          "3 years, 2 months, 16 days, 7 hours, 4 minutes");
            return 0;
        }
        p = next_arg(unit);
    }
    // Only the final total is checked for sign.
    if (sum < 0) {
        errors.append("Sorry, you may only specify positive time periods.");
        return 0;
    }
    // seconds_out may be null, and a total of zero is accepted.
    if (seconds_out) *seconds_out = sum;
    return 1;
}

void vond_duration_text(vond_fixed_string &out, int64_t seconds, int max_units) {
    // Zero or a negative count gives "0 seconds" whatever max_units is.
    if (seconds <= 0) {
        out.append("0 seconds");
        return;
    }
    int written = 0;
    int64_t rest = seconds;
    for (const duration_unit &u : text_units) {
        if (written >= max_units) break;
        int64_t count = rest / u.seconds;
        rest %= u.seconds;
        bool last = written == max_units - 1;
        // The last allowed unit rounds up when the remainder is at least three quarters of it. For
        // example, 3000 seconds with max_units 1 skips years, months and days, then gives hours a
        // count of 0 and a remainder of 3000, and 12000 >= 10800 makes the result "1 hours".
        if (last && rest * 4 >= u.seconds * 3) ++count;
        // A unit with no count is skipped and does not use up max_units.
        if (count <= 0) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s%lld %s", written ? ", " : "",
                      static_cast<long long>(count), u.word);
        out.append(text);
        ++written;
    }
}
