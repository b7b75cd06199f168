/*
 * Checks the date and duration text routines against fixed expectations: full date texts with
 * ordinals, reading a date text back as a numeric month/day/year, duration texts under a unit
 * limit, and parsing duration texts with their error messages. Tests that format a time hold a
 * utc_zone for their whole body, so local time equals UTC and the fixed timestamps read the same
 * on any machine. The two helpers turn each routine's fixed-string output into a std::string.
 */
#include "runtime/date_text.h"

#include "runtime/fixed_string.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

namespace {

// Date texts are local time: pin the zone for the test's life.
class utc_zone {
  public:
    // Any existing TZ is saved before it is overwritten. tzset makes the C library reread the
    // zone; without it, local-time conversion could keep the zone it had already loaded.
    utc_zone() {
        const char *tz = getenv("TZ");
        had = tz != nullptr;
        if (had) old = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~utc_zone() {
        // A TZ that was unset before is unset again rather than being left as UTC.
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // had tells an unset TZ apart from a set one; old only matters when had is true.
    bool had;
    std::string old;
};

std::string date_text(time_t t) {
    vond_fixed_string out;
    vond_date_text(t, out);
    return out.text();
}

std::string duration(int64_t seconds, int units) {
    vond_fixed_string out;
    vond_duration_text(out, seconds, units);
    return out.text();
}

} // namespace

TEST(date_text, weekday_month_ordinal_and_twelve_hour_clock) {
    utc_zone zone;
    const time_t jan_12_2024_160506 = 1705075506;
    EXPECT_EQ("Friday, January 12th, 2024 at 04:05:06 pm", date_text(jan_12_2024_160506));
    struct {
        int day;
        const char *ordinal;
    } days[] = {{1, "1st,"},   {2, "2nd,"},   {3, "3rd,"},   {4, "4th,"},
                {11, "11th,"}, {12, "12th,"}, {13, "13th,"}, {21, "21st,"},
                {22, "22nd,"}, {23, "23rd,"}, {31, "31st,"}};
    // Whole days of 86400 seconds are added to this midnight. Day 21 gives 1704067200 + 20 *
    // 86400, midnight of January 21st, which must read 12:00:00 am. Days 11 to 13 check the
    // exceptions to st, nd and rd.
    const time_t jan_1_2024_0000 = 1704067200;
    for (auto &d : days) {
        std::string text = date_text(jan_1_2024_0000 + (d.day - 1) * 86400);
        EXPECT_THAT(text,
                    ::testing::HasSubstr(std::string(" ") + d.ordinal + " 2024 at 12:00:00 am"));
    }
}

TEST(date_text, numeric_form_reads_a_date_text_back) {
    utc_zone zone;
    vond_fixed_string out;
    vond_date_text_to_numeric(date_text(1705075506).c_str(), out);
    EXPECT_STREQ("01/12/24", out.text());
    vond_fixed_string lower;
    // Day and month names match regardless of case, and the year is cut to two digits, so 1999
    // gives 99.
    vond_date_text_to_numeric("sunday, DECEMBER 3rd, 1999 at 01:00:00 am", lower);
    EXPECT_STREQ("12/03/99", lower.text());
    vond_fixed_string bad;
    // An unknown month name still lets the day and year through; the day must not slide into the
    // month position.
    vond_date_text_to_numeric("Monday, Smarch 3rd, 2024 at 01:00:00 am", bad);
    EXPECT_THAT(bad.text(), ::testing::EndsWith("/03/24"));
    EXPECT_THAT(bad.text(), ::testing::Not(::testing::StartsWith("03")));
}

// The rows show that the unit limit counts only the units printed and that zero units are skipped.
// So 86400 + 2000 gives days, then minutes. The last unit shown is rounded: 2700 leftover seconds
// round up to an hour, while 20 seconds round away.
TEST(date_text, duration_texts) {
    struct {
        int64_t seconds;
        int units;
        const char *text;
    } cases[] = {{3661, 3, "1 hours, 1 minutes, 1 seconds"},
                 {3661, 1, "1 hours"},
                 {59, 1, "1 minutes"},
                 {44, 1, "44 seconds"},
                 {0, 3, "0 seconds"},
                 {86400 + 2700, 2, "1 days, 1 hours"},
                 {86400 + 2000, 2, "1 days, 33 minutes"},
                 {86400 + 2700, 1, "1 days"},
                 {86400 + 3 * 3600 - 900 + 0, 2, "1 days, 3 hours"},
                 {31556736 + 2629728 * 2, 5, "1 years, 2 months"}};
    for (auto &c : cases)
        EXPECT_EQ(c.text, duration(c.seconds, c.units)) << c.seconds;
}

// A negative term may lower the total, so "5 days -2 days" gives three days, but "-3 days" alone
// is refused. The expected sums count a year as 31556736 seconds and a month as 2629728.
TEST(date_text, parse_duration) {
    struct {
        const char *text;
        int64_t seconds;
    } good[] = {{"3 years, 2 months, 16 days, 7 hours, 4 minutes",
                 3 * 31556736LL + 2 * 2629728 + 16 * 86400 + 7 * 3600 + 4 * 60},
                {"2 d and 5 s", 2 * 86400 + 5},
                {"1 week", 604800},
                {"10 m", 600},
                {"5 days -2 days", 3 * 86400},
                {"0 seconds", 0}};
    for (auto &g : good) {
        vond_fixed_string errors;
        int64_t seconds = -1;
        EXPECT_EQ(1, vond_parse_duration(g.text, &seconds, errors)) << g.text;
        EXPECT_EQ(g.seconds, seconds) << g.text;
        EXPECT_EQ(0, errors.length());
    }
    struct {
        const char *text;
        const char *error;
    } bad[] = {{"", "You must specify a time string."},
               {nullptr, "You must specify a time string."},
               {"days 3", "Invalid time specified.  Format should be similar to:\n"
                          "3 years, 2 months, 16 days, 7 hours, 4 minutes"},
               {"3", "Invalid time specified.  Don't know if you means hours, minutes, etc."},
               {"3 fortnights", "What time period would you like?  I can handle seconds, minutes,\n"
                                "hour, days, weeks, months, and years."},
               {"-3 days", "Sorry, you may only specify positive time periods."}};
    for (auto &b : bad) {
        vond_fixed_string errors;
        // On failure the output keeps its earlier 77 and errors holds the exact message. A null
        // text gets the same message as an empty one.
        int64_t seconds = 77;
        EXPECT_EQ(0, vond_parse_duration(b.text, &seconds, errors));
        EXPECT_STREQ(b.error, errors.text());
        EXPECT_EQ(77, seconds);
    }
}
