// Date and duration texts of the server side ("Monday, January 3rd, 2024 at
// 04:05:06 pm", "1 hours, 1 minutes"). The client never calls them.
#pragma once

#include <cstdint>
#include <ctime>

class vond_fixed_string;

// Appends the local-time date text of time to out.
void vond_date_text(time_t time, vond_fixed_string &out);

// Appends "MM/DD/YY" read back from a date text; a word that is no month name
// gives an error text in place of the month.
void vond_date_text_to_numeric(const char *text, vond_fixed_string &out);

// Reads "3 years, 2 months, 16 days" style text into *seconds_out. Returns 1,
// or 0 with a message appended to errors.
int vond_parse_duration(const char *text, int64_t *seconds_out, vond_fixed_string &errors);

// Writes at most max_units units, largest first, the last one rounded.
void vond_duration_text(vond_fixed_string &out, int64_t seconds, int max_units);
