// Finds the web address that covers one column of a line of text, as a click
// in the scrollback does: schemes, trimmed punctuation, balanced brackets and
// host-like text without a scheme.
#pragma once

class vond_fixed_string;

// On success appends the URL to out (passed empty), stores its first and last
// byte index (inclusive) through start_out and end_out when given, returns 1.
// Otherwise 0; out may then hold a rejected candidate to be ignored.
int find_url_at_column(vond_fixed_string &out, const char *line, int column, int *start_out,
                       int *end_out);
