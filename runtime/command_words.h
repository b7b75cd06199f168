// Command words: blank-separated words (a word ends at NUL, space, TAB or line
// feed; carriage return is an ordinary character), compared with only 'A'-'Z'
// folded and at most 400 characters per word. All text arguments may be NULL.
// Also a bounded string copy and a line reader for stdio files.
#pragma once

#include <cstdio>

class vond_fixed_string;

// The second word of text, or NULL when there is none. Repeated calls walk a
// line word by word. A NULL text is logged.
const char *next_arg(const char *text);
char *next_arg(char *text);

// 1 when the first words of text and word are equal.
int word_equals(const char *text, const char *word);

// Length of word's first word when it is a non-empty prefix of text, else 0.
int is_abbreviation(const char *word, const char *text);
// As is_abbreviation, but a word shorter than minimum only counts when it is
// the whole of text's word. minimum <= 0 imposes nothing.
int is_abbreviation_min(const char *word, const char *text, int minimum);

// 1 when word equals / abbreviates (with minimum) some word of list.
int word_in_list(const char *word, const char *list);
int abbreviation_in_list(const char *word, const char *list, int minimum);

// Accepts text beginning with a digit, '+', or '-' and a digit: stores the
// decimal value (clamped to the int range) in *out when out is given and
// returns 1. Anything else gives 0 and leaves *out alone.
int parse_integer_arg(const char *text, int *out);

// Copies src into dest of size bytes, always terminated. 1 when it fitted; 0
// (logged) when cut, for a NULL dest or src (dest then empty) or size < 1.
int safe_strcpy(char *dest, const char *src, int size);

// Reads one line (ended by LF, CR, NUL or end of file; the terminator is
// consumed) into buf, keeping at most size-1 characters and dropping the rest
// with a logged warning. 0 at end of file, else characters stored + 1.
int fget_line(FILE *file, char *buf, int size);

// ---- Server-side word tools ----

// The next word on the same line: only spaces separate, NUL or LF gives NULL.
const char *next_arg_eol(const char *text);
// The last word of text, or NULL when there is none.
const char *last_arg(const char *text);

// Option search flags: where the option word may stand, and whether an
// abbreviation of it counts. A leading '-' is optional on both sides.
enum {
    vond_option_first = 1,
    vond_option_last = 2,
    vond_option_anywhere = 4,
    vond_option_abbreviated = 8,
};
// The option's word in line, or NULL.
const char *find_option(const char *line, const char *option, int flags);
// The word after the option into out (cleared first). 1 when the option and a
// word after it were found.
int option_argument(const char *line, const char *option, int flags, vond_fixed_string *out);
// The rest of the line after the option, words joined by single spaces, into
// out (cleared first). 1 when the option was found.
int option_rest_of_line(const char *line, const char *option, int flags, vond_fixed_string *out);
// 1 when "-force" (or "force") is a word of line.
int has_force_option(const char *line);

// 1 when word abbreviates some word of list.
int list_has_abbreviation(const char *word, const char *list);
// 1 when every word of words abbreviates some word of list (and there is one).
int all_words_abbreviate_list(const char *words, const char *list);
// 1 when list holds word.
int list_contains_word(const char *list, const char *word);
// 1 when every word of words is in list (and there is one).
int all_words_in_list(const char *words, const char *list);
// 1 when every word of words abbreviates a word of text, each text word being
// searched from its first letter or digit with "~" plus a capital skipped.
int all_words_abbreviate_text(const char *words, const char *text);

// '*' matches any run of characters; all else matches exactly.
int wildcard_match(const char *text, const char *pattern);

// Toggles keyword's first word in the heap string *list (NULL when empty);
// the keyword "NULL" deletes the list. Returns "Keyword added.", "Keyword
// removed.", "List is already empty." or "List deleted."; NULL for NULL args.
const char *add_remove_keyword_line(const char *keyword, char **list);
