/*
 * Word-level parsing of command text. Words are split at spaces, tabs and newlines; each compare
 * folds ASCII upper case to lower and looks at no more than max_word_compare characters. A few
 * small scanners walk the text in place without copying it, and every matcher, list lookup and
 * option search here is built on them. Bad input, such as NULL pointers, gives 0 or NULL, and some
 * of those cases are also logged through library_log_message.
 */
#include "runtime/command_words.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "runtime/app_callbacks.h"
#include "runtime/decimal_number.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

// Untrusted input stays bounded: no word comparison looks further than this.
const int max_word_compare = 400;

// '\r' is not a blank, so it counts as part of a word.
inline int is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
inline int is_word_end(char c) {
    return c == 0 || is_blank(c);
}
inline char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
}
inline int is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char *skip_blanks(const char *p) {
    while (is_blank(*p))
        p++;
    return p;
}

const char *skip_word(const char *p) {
    while (!is_word_end(*p))
        p++;
    return p;
}

// Next word start at or after p, or NULL at the end of the text.
const char *word_at(const char *p) {
    p = skip_blanks(p);
    return *p ? p : nullptr;
}

const char *following_word(const char *word) {
    return word_at(skip_word(word));
}

// The option compare ignores one leading dash on either side.
const char *undashed(const char *p) {
    return *p == '-' ? p + 1 : p;
}

// Example: "--force" against "-force" drops one dash from each side and compares "-force" with
// "force", which fails. With vond_option_abbreviated set, the word only has to be a prefix of the
// option.
int option_matches(const char *word, const char *option, int flags) {
    const char *w = undashed(word);
    const char *o = undashed(option);
    if (flags & vond_option_abbreviated) return is_abbreviation(w, o) != 0;
    return word_equals(w, o);
}

} // namespace

// Returns the second word of text, counting from the first word after any leading blanks, or NULL
// when text has fewer than two words.
const char *next_arg(const char *text) {
    if (!text) {
        library_log_message("Error in next_arg(), NULL pointer passed in.", vond_log_progress,
                            vond_log_utilities);
        return nullptr;
    }
    const char *first = word_at(text);
    return first ? following_word(first) : nullptr;
}

char *next_arg(char *text) {
    return const_cast<char *>(next_arg(static_cast<const char *>(text)));
}

// Both words end at a NUL or a blank, so "LOOK here" equals "look". A word longer than
// max_word_compare characters equals nothing.
int word_equals(const char *text, const char *word) {
    if (!text || !word) return 0;
    for (int i = 0; i <= max_word_compare; i++) {
        int text_ends = is_word_end(text[i]);
        int word_ends = is_word_end(word[i]);
        if (text_ends || word_ends) return text_ends && word_ends;
        if (i == max_word_compare || fold(text[i]) != fold(word[i])) return 0;
    }
    return 0;
}

// Returns the length of word when it is a prefix of text's first word, else 0; an empty word never
// matches. A word shorter than minimum must be all of text's word: "n" with minimum 3 matches "n"
// but not "north".
int is_abbreviation_min(const char *word, const char *text, int minimum) {
    if (!word || !text) return 0;
    for (int i = 0; i <= max_word_compare; i++) {
        if (is_word_end(word[i])) {
            if (i == 0) return 0;
            if (minimum > 0 && i < minimum) return is_word_end(text[i]) ? i : 0;
            return i;
        }
        if (i == max_word_compare || fold(word[i]) != fold(text[i])) return 0;
    }
    return 0;
}

int is_abbreviation(const char *word, const char *text) {
    return is_abbreviation_min(word, text, 0);
}

int word_in_list(const char *word, const char *list) {
    if (!word || !list) return 0;
    for (const char *w = word_at(list); w; w = following_word(w))
        if (word_equals(word, w)) return 1;
    return 0;
}

int abbreviation_in_list(const char *word, const char *list, int minimum) {
    if (!word || !list) return 0;
    for (const char *w = word_at(list); w; w = following_word(w))
        if (is_abbreviation_min(word, w, minimum)) return 1;
    return 0;
}

int parse_integer_arg(const char *text, int *out) {
    if (!text) return 0;
    // Only a digit, '+', or '-' followed by a digit may start a number; "-x" and "-" give 0.
    if (!(is_digit(text[0]) || text[0] == '+' || (text[0] == '-' && is_digit(text[1])))) return 0;
    int64_t value = 0; // a lone '+' reads as 0
    // Out-of-range numbers become the nearest int, never a wrapped value.
    switch (vond_read_decimal(text, INT_MIN, INT_MAX, &value)) {
    case vond_decimal_above:
        value = INT_MAX;
        break;
    case vond_decimal_below:
        value = INT_MIN;
        break;
    default:
        break;
    }
    if (out) *out = int(value);
    return 1;
}

// Copies at most size - 1 characters and always ends dest with a NUL; returns 1 only when all of
// src fit. Example: size 4 with "abcd" leaves "abc" in dest, returns 0 and logs the whole of src.
int safe_strcpy(char *dest, const char *src, int size) {
    if (!dest) {
        library_log_message("Error in safe_strcpy(), NULL dest.", vond_log_misuse,
                            vond_log_utilities);
        return 0;
    }
    if (size < 1) {
        library_log_message("Error in safe_strcpy(), dest too short.", vond_log_misuse,
                            vond_log_utilities);
        return 0;
    }
    if (!src) {
        dest[0] = 0;
        library_log_message("Error in safe_strcpy(), NULL src.", vond_log_misuse,
                            vond_log_utilities);
        return 0;
    }
    int i = 0;
    while (i < size - 1 && src[i]) {
        dest[i] = src[i];
        i++;
    }
    dest[i] = 0;
    if (!src[i]) return 1;
    vond_fixed_string line;
    line.assign("Error in safe_strcpy(), src overflow. String was: ->");
    line.append(src);
    line.append("<-");
    library_log_message(line.text(), vond_log_misuse, vond_log_utilities);
    return 0;
}

// A line ends at a newline, carriage return, NUL or end of file; that character is used up and not
// stored, so "\r\n" gives an empty line on the next call. Returns stored + 1, so an empty line
// gives 1, while end of file gives 0.
int fget_line(FILE *file, char *buf, int size) {
    if (!file || !buf || size < 1) return 0;
    int c = getc(file);
    if (c == EOF) {
        buf[0] = 0;
        return 0;
    }
    int stored = 0;
    int dropped = 0;
    while (c != EOF && c != '\n' && c != '\r' && c != 0) {
        // Characters beyond size - 1 are still read and then dropped, so the next call starts on
        // the next line.
        if (stored < size - 1)
            buf[stored++] = (char)c;
        else
            dropped = 1;
        c = getc(file);
    }
    buf[stored] = 0;
    if (dropped) {
        vond_fixed_string line;
        line.assign("Warning in fget_line(), string overflow.  String was:");
        line.append(buf);
        library_log_message(line.text(), vond_log_error, vond_log_utilities);
    }
    return stored + 1;
}

// Unlike next_arg, only spaces separate words here, and a newline ends the search: the second word
// is found only before the first newline.
const char *next_arg_eol(const char *text) {
    if (!text) {
        library_log_message("Error in next_arg_eol(), NULL pointer passed in.", vond_log_progress,
                            vond_log_utilities);
        return nullptr;
    }
    const char *p = text;
    while (*p == ' ')
        p++;
    while (*p && *p != ' ' && *p != '\n')
        p++;
    while (*p == ' ')
        p++;
    return (*p && *p != '\n') ? p : nullptr;
}

const char *last_arg(const char *text) {
    if (!text) {
        library_log_message("Error in last_arg(), NULL pointer passed in.", vond_log_progress,
                            vond_log_utilities);
        return nullptr;
    }
    const char *last = nullptr;
    for (const char *w = word_at(text); w; w = following_word(w))
        last = w;
    return last;
}

// The flags are tried in order: first word, then last word, then any word. An option that is empty
// or only a dash finds nothing.
const char *find_option(const char *line, const char *option, int flags) {
    if (!line || !option || !*undashed(option)) return nullptr;
    const char *first = word_at(line);
    if (!first) return nullptr;
    if ((flags & vond_option_first) && option_matches(first, option, flags)) return first;
    if (flags & vond_option_last) {
        const char *last = last_arg(line);
        if (last && option_matches(last, option, flags)) return last;
    }
    if (flags & vond_option_anywhere)
        for (const char *w = first; w; w = following_word(w))
            if (option_matches(w, option, flags)) return w;
    return nullptr;
}

// Copies the word after the option into out. Returns 0 when the option is absent or is the last
// word; out is cleared even then.
int option_argument(const char *line, const char *option, int flags, vond_fixed_string *out) {
    if (out) out->clear();
    const char *at = find_option(line, option, flags);
    const char *argument = at ? following_word(at) : nullptr;
    if (!argument) return 0;
    if (out) {
        const char *end = skip_word(argument);
        for (const char *p = argument; p < end; p++)
            out->append_char(*p);
    }
    return 1;
}

// Joins the words after the option with single spaces, so runs of blanks shrink to one. An option
// that is the last word still returns 1, with out empty.
int option_rest_of_line(const char *line, const char *option, int flags, vond_fixed_string *out) {
    if (out) out->clear();
    const char *at = find_option(line, option, flags);
    if (!at) return 0;
    if (out) {
        for (const char *w = following_word(at); w; w = following_word(w)) {
            if (out->length()) out->append_char(' ');
            for (const char *p = w; !is_word_end(*p); p++)
                out->append_char(*p);
        }
    }
    return 1;
}

int has_force_option(const char *line) {
    return find_option(line, "-force", vond_option_anywhere) != nullptr;
}

int list_has_abbreviation(const char *word, const char *list) {
    return abbreviation_in_list(word, list, 0);
}

int all_words_abbreviate_list(const char *words, const char *list) {
    // An empty or all-blank words text gives 0, not 1.
    const char *w = words ? word_at(words) : nullptr;
    if (!w || !list) return 0;
    for (; w; w = following_word(w))
        if (!list_has_abbreviation(w, list)) return 0;
    return 1;
}

int list_contains_word(const char *list, const char *word) {
    return word_in_list(word, list);
}

int all_words_in_list(const char *words, const char *list) {
    const char *w = words ? word_at(words) : nullptr;
    if (!w || !list) return 0;
    for (; w; w = following_word(w))
        if (!word_in_list(w, list)) return 0;
    return 1;
}

int all_words_abbreviate_text(const char *words, const char *text) {
    const char *w = words ? word_at(words) : nullptr;
    if (!w || !text) return 0;
    for (; w; w = following_word(w)) {
        int found = 0;
        for (const char *t = word_at(text); t && !found; t = following_word(t)) {
            const char *p = t;
            // Leading characters of each text word are skipped up to its first letter or digit,
            // and '~' followed by an upper-case letter is skipped as a pair, so "~Bsword" is
            // compared as "sword". A word with no letter or digit is never matched.
            while (!is_word_end(*p)) {
                if (*p == '~' && p[1] >= 'A' && p[1] <= 'Z')
                    p += 2;
                else if (is_digit(*p) || (fold(*p) >= 'a' && fold(*p) <= 'z'))
                    break;
                else
                    p++;
            }
            if (!is_word_end(*p) && is_abbreviation(w, p)) found = 1;
        }
        if (!found) return 0;
    }
    return 1;
}

// Only '*' is special, and case counts. Example: "abcbd" with "a*bd": after the '*', 'b' matches
// but 'c' fails, so matching restarts one text character later each time until "bd" lines up at
// the end.
int wildcard_match(const char *text, const char *pattern) {
    if (!text || !pattern) return 0;
    // Greedy with one backtrack point: the last '*' seen.
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == *text) {
            pattern++;
            text++;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return 0;
        }
    }
    // Stars left at the end of the pattern match the empty rest.
    while (*pattern == '*')
        pattern++;
    return *pattern == 0;
}

// Toggles keyword's first word in the space-separated list in *list: every copy is removed when it
// is present, otherwise it is added at the end. "NULL", in any case, empties the list. The return
// value is a constant message.
const char *add_remove_keyword_line(const char *keyword, char **list) {
    const char *key = keyword ? word_at(keyword) : nullptr;
    if (!key || !list) {
        library_log_message("Error in add_remove_keyword_line(), null dest?", vond_log_misuse,
                            vond_log_utilities);
        return nullptr;
    }
    const char *current = *list ? word_at(*list) : nullptr;
    if (word_equals(key, "NULL")) {
        if (!current) {
            safe_free(list);
            return "List is already empty.";
        }
        safe_free(list);
        return "List deleted.";
    }
    size_t key_length = (size_t)(skip_word(key) - key);
    size_t old_length = *list ? strlen(*list) : 0;
    // Rebuilt from the words that stay, single-spaced; never longer than the
    // old text plus a space and the new keyword.
    char *rebuilt = static_cast<char *>(malloc(old_length + key_length + 2));
    // When the allocation fails, *list is left as it was.
    if (!rebuilt) return nullptr;
    size_t n = 0;
    int removed = 0;
    for (const char *w = current; w; w = following_word(w)) {
        size_t length = (size_t)(skip_word(w) - w);
        if (word_equals(w, key)) {
            removed = 1;
            continue;
        }
        if (n) rebuilt[n++] = ' ';
        memcpy(rebuilt + n, w, length);
        n += length;
    }
    if (!removed) {
        if (n) rebuilt[n++] = ' ';
        memcpy(rebuilt + n, key, key_length);
        n += key_length;
    }
    rebuilt[n] = 0;
    safe_free(list);
    // When no words are left, *list stays as safe_free left it and the new buffer is freed.
    if (n)
        *list = rebuilt;
    else
        free(rebuilt);
    return removed ? "Keyword removed." : "Keyword added.";
}
