/*
 * Reads and writes a '#'-tagged text format through stdio: tags, blocks of up to 12 numbers on one
 * line, texts ended by '~' or ';', number tables in rows of ten, and lists of extra_desc records
 * made of E, A, S and L tags and ended by #end. The readers skip to the next '#' and store what
 * fits in the caller's buffer. Bad numbers and, in most readers, overflow are logged through
 * library_log_message. print_extra_list writes a form that fget_extra_list reads back. Records
 * come from a pool and are zeroed on creation, and their texts are heap strings that
 * extra_desc_free releases before the record goes back to the pool.
 */
#include "runtime/tagged_text_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/app_callbacks.h"
#include "runtime/command_words.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/pool.h"

namespace {

// Records are carved from 16384-byte blocks and recycled. The pool takes no lock, so every record
// must be made and freed on one thread.
vond_typed_pool<extra_desc> extra_desc_pool("extra_desc", 16384);

// The size of the static text buffers used by the list readers; those buffers are shared by every
// call.
constexpr int text_buffer_size = 16384;

void log_overflow(const char *function, const char *text) {
    vond_fixed_string line;
    line.assign("Warning in ");
    line.append(function);
    line.append("(), string overflow.  String was:");
    line.append(text);
    library_log_message(line.text(), vond_log_error, vond_log_utilities);
}

// Consumes everything up to and including the next '#', and returns 0 when the file ends first.
int skip_to_hash(FILE *file) {
    int c;
    while ((c = getc(file)) != EOF)
        if (c == '#') return 1;
    return 0;
}

// Skips blanks on the current line. Returns the next character, unread.
int peek_past_blanks(FILE *file) {
    // Only spaces and tabs are skipped, so a line end is returned and stops a number block.
    int c = getc(file);
    while (c == ' ' || c == '\t')
        c = getc(file);
    if (c != EOF) ungetc(c, file);
    return c;
}

// Reads one number token of at most 20 characters made of the given set.
int read_token(FILE *file, char *token, const char *allowed) {
    // token needs room for 21 bytes. The c != 0 test is needed because strchr also finds the
    // terminating NUL of allowed, so a NUL byte would otherwise pass as allowed.
    int length = 0;
    int c = getc(file);
    while (c != EOF && length < 20 && strchr(allowed, c) && c != 0)
        token[length++] = (char)c, c = getc(file);
    if (c != EOF) ungetc(c, file);
    token[length] = 0;
    return length;
}

// Skips to the end of the line and past its line end (LF, CR or CR LF).
void skip_rest_of_line(FILE *file) {
    int c;
    while ((c = getc(file)) != EOF && c != '\n' && c != '\r') {
    }
    // CR LF is taken as one line end; after a lone CR, the next character is put back.
    if (c == '\r' && (c = getc(file)) != '\n' && c != EOF) ungetc(c, file);
}

// Reads up to 12 numbers; convert turns a token into the next entry and
// gives 0 when it is not a number in range.
template <class T, class Convert>
int read_block(FILE *file, T numbers[12], const char *function, const char *allowed,
               Convert convert) {
    // All 12 entries are zeroed first, so entries not read stay 0. Stopping at a line end leaves
    // that line end unread; only a full 12 skips the rest of the line. "5 7\n" gives 2, with {5,
    // 7, 0, ...}.
    for (int i = 0; i < 12; i++)
        numbers[i] = 0;
    int count = 0;
    while (count < 12) {
        int c = peek_past_blanks(file);
        if (c == '\n' || c == '\r') return count;
        if (c == EOF) {
            vond_fixed_string line;
            line.assign("Error in ");
            line.append(function);
            line.append("(), EOF encountered.");
            library_log_message(line.text(), vond_log_error, vond_log_utilities);
            return count;
        }
        char token[24];
        if (!read_token(file, token, allowed) || !convert(token, &numbers[count])) {
            // An empty token means the next character is outside the set, and it ends the block
            // without a log line. A token that reads but fails to convert, such as 99999999999 for
            // an int, is logged.
            if (token[0]) {
                vond_fixed_string line;
                line.assign("Error in ");
                line.append(function);
                line.append("(), bad number '");
                line.append(token);
                line.append("'.");
                library_log_message(line.text(), vond_log_error, vond_log_utilities);
            }
            numbers[count] = 0;
            return count;
        }
        count++;
    }
    skip_rest_of_line(file);
    return count;
}

// The whole token must convert and fit in int32_t, so "2147483648" and "+" are refused.
int convert_int(const char *token, int32_t *out) {
    char *end;
    errno = 0;
    long long value = strtoll(token, &end, 10);
    if (end == token || *end || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return 0;
    *out = (int32_t)value;
    return 1;
}

// A token with leftover characters, one that sets ERANGE, or one that gives an infinity is
// refused.
int convert_double(const char *token, double *out) {
    char *end;
    errno = 0;
    double value = strtod(token, &end);
    if (end == token || *end || errno == ERANGE || !std::isfinite(value)) return 0;
    *out = value;
    return 1;
}

// Reads a line into a heap string, replacing *slot.
void replace_text(char **slot, const char *text) {
    safe_free(slot);
    *slot = safe_strdup(text);
}

// The table row named by row_text, or -1 (logged) when it lies outside.
int64_t table_row_start(const char *row_text, int32_t count) {
    // Rows hold ten values, so row 2 starts at 20. With count 25, row 2 passes and row 3 (start
    // 30) is refused. The product is taken in 64 bits so that a huge row cannot wrap.
    int row;
    if (!parse_integer_arg(row_text, &row) || row < 0 || (int64_t)row * 10 >= count) {
        vond_fixed_string line;
        line.assign("Error in table row, row '");
        line.append(row_text);
        line.append("' lies outside the table.");
        library_log_message(line.text(), vond_log_error, vond_log_utilities);
        return -1;
    }
    return (int64_t)row * 10;
}

// The reading order of a record's tags: E 0, A 1, S 2, L 3.
int first_text_order(const extra_desc *record) {
    // first_text_order gives the lowest order among the present texts and last_tag_order the
    // highest; both give 0 when no text is set.
    return record->a_text ? 1 : record->s_text ? 2 : record->l_text ? 3 : 0;
}
int last_tag_order(const extra_desc *record) {
    return record->l_text ? 3 : record->s_text ? 2 : record->a_text ? 1 : 0;
}

int text_has_any(const char *text, const char *bytes) {
    return text && strpbrk(text, bytes) != nullptr;
}

} // namespace

namespace {

// fget_tag, also telling which character ended the tag (EOF included).
int read_tag(FILE *file, char *buffer, int size, int *terminator) {
    *terminator = EOF;
    // Characters past size - 1 are consumed but dropped, so the stream still ends at the
    // whitespace. The result is stored + 1, so a bare '#' still returns 1, and 0 means no '#'
    // remains.
    if (!file || !buffer || size < 1) return 0;
    buffer[0] = 0;
    if (!skip_to_hash(file)) return 0;
    int stored = 0, dropped = 0;
    int c;
    while ((c = getc(file)) != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        if (stored < size - 1)
            buffer[stored++] = (char)c;
        else
            dropped = 1;
    }
    *terminator = c;
    buffer[stored] = 0;
    if (dropped) log_overflow("fget_tag", buffer);
    return stored + 1;
}

} // namespace

int fget_tag(FILE *file, char *buffer, int size) {
    int terminator;
    return read_tag(file, buffer, size, &terminator);
}

// Unlike fget_semicolon_text, no leading character is skipped. The text ends at ';', a NUL byte or
// EOF, and an empty text returns 1.
int fget_long(FILE *file, char *buffer, int size) {
    if (!file || !buffer || size < 1) return 0;
    buffer[0] = 0;
    int c = getc(file);
    if (c == EOF) return 0;
    int stored = 0, dropped = 0;
    while (c != EOF && c != ';' && c != 0) {
        if (stored < size - 1)
            buffer[stored++] = (char)c;
        else
            dropped = 1;
        c = getc(file);
    }
    buffer[stored] = 0;
    if (c != EOF) getc(file); // the line end after the terminator
    if (dropped) log_overflow("fget_long", buffer);
    return stored + 1;
}

int fget_block(FILE *file, int32_t numbers[12]) {
    if (!file || !numbers) return 0;
    return read_block(file, numbers, "fget_block", "+-0123456789", convert_int);
}

int fget_dblock(FILE *file, double numbers[12]) {
    if (!file || !numbers) return 0;
    return read_block(file, numbers, "fget_dblock", "+-.0123456789eE", convert_double);
}

// The '#' is consumed by skip_to_hash, so the buffer gets the rest of that line.
int fget_hash_line(FILE *file, char *buffer, int size) {
    if (!file || !buffer || size < 1) return 0;
    buffer[0] = 0;
    if (!skip_to_hash(file)) return 0;
    int result = fget_line(file, buffer, size);
    return result ? result : 1; // a '#' right at the end is an empty line
}

// Reads up to a '~' that is not followed by 'A'-'Z' or '~'; those pairs are kept in the buffer as
// two characters. The loop bound size - 3 leaves room for one pair and the NUL. A longer text is
// cut without a log, and its rest stays in the stream. The result is stored + 1, even at EOF.
int fget_tilde_text(FILE *file, char *buffer, int size) {
    if (!file || !buffer) return 0;
    if (size < 3) {
        if (size >= 1) buffer[0] = 0;
        library_log_message("Error in fget_tilde_text(), buffer too small.", vond_log_misuse,
                            vond_log_utilities);
        return 0;
    }
    int stored = 0;
    while (stored < size - 3) {
        int c = getc(file);
        if (c == EOF) break;
        if (c == '~') {
            int next = getc(file);
            if ((next >= 'A' && next <= 'Z') || next == '~') {
                buffer[stored++] = '~';
                buffer[stored++] = (char)next;
                continue;
            }
            break; // the ending '~' and the character after it are consumed
        }
        buffer[stored++] = (char)c;
    }
    buffer[stored] = 0;
    return stored + 1;
}

int fget_semicolon_text(FILE *file, char *buffer, int size) {
    if (!file || !buffer || size < 1) return 0;
    buffer[0] = 0;
    // The first character, such as the separator after a tag, is read and dropped; EOF there
    // returns 0.
    if (getc(file) == EOF) return 0;
    int stored = 0, dropped = 0;
    int c;
    while ((c = getc(file)) != EOF && c != ';') {
        if (stored < size - 1)
            buffer[stored++] = (char)c;
        else
            dropped = 1;
    }
    buffer[stored] = 0;
    // The character after ';' is consumed as well.
    if (c == ';') getc(file);
    if (dropped) log_overflow("fget_semicolon_text", buffer);
    return stored + 1;
}

// An empty prefix matches any text.
int text_starts_with(const char *text, const char *prefix) {
    if (!text || !prefix) return 0;
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

int fget_line_starts_with(FILE *file, const char *text) {
    char line[2048];
    if (!fget_line(file, line, sizeof line)) return 0;
    return text_starts_with(line, text);
}

// Any list already in *list is freed first, so it must be a valid list or NULL. Returns the number
// of records read; records read before an invalid tag are kept.
int fget_extra_list(FILE *file, extra_desc **list) {
    if (!list) return 0;
    extra_list_free(list);
    if (!file) return 0;
    static char text[text_buffer_size];
    char tag[64];
    int count = 0;
    extra_desc *current = nullptr;
    int last_order = 4; // E, A, S, L = 0..3; anything else starts a record
    int terminator;
    while (read_tag(file, tag, sizeof tag, &terminator)) {
        if (word_equals(tag, "end")) break;
        int order = !strcmp(tag, "E")   ? 0
                    : !strcmp(tag, "A") ? 1
                    : !strcmp(tag, "S") ? 2
                    : !strcmp(tag, "L") ? 3
                                        : -1;
        if (order < 0) {
            vond_fixed_string line;
            line.assign("Error in fget_extra_list(), invalid tag '");
            line.append(tag);
            line.append("' found.");
            library_log_message(line.text(), vond_log_error, vond_log_utilities);
            break;
        }
        // A tag starts a new record when there is none yet, when it is E, or when its order does
        // not exceed the last tag's. "#A x", "#S y", "#A z" give two records, the second A
        // starting the second record.
        if (!current || order == 0 || order <= last_order) {
            current = extra_desc_new();
            extra_list_append(list, current);
            count++;
        }
        last_order = order;
        if (order == 0) {
            // A bare "#E" has no numbers: the line after it is the next tag's.
            if (terminator == ' ' || terminator == '\t') {
                int32_t numbers[12];
                // After 12 numbers fget_block has skipped the line already.
                if (fget_block(file, numbers) < 12) skip_rest_of_line(file);
                // Missing numbers are 0, so "#E 5" gives e0 = 5 and e1 to e3 = 0.
                current->e0 = numbers[0], current->e1 = numbers[1];
                current->e2 = numbers[2], current->e3 = numbers[3];
            }
        } else if (order == 3) {
            // An L text runs to ';' and may span lines; A and S texts are one line each.
            fget_long(file, text, sizeof text);
            replace_text(&current->l_text, text);
        } else {
            fget_line(file, text, sizeof text);
            replace_text(order == 1 ? &current->a_text : &current->s_text, text);
        }
    }
    return count;
}

int fget_key_text_list(FILE *file, extra_desc **list) {
    if (!list) return 0;
    extra_list_free(list);
    if (!file) return 0;
    static char key[text_buffer_size], text[text_buffer_size];
    int count = 0;
    // Each '#' line is a key kept as s_text, and the '~'-ended text after it becomes l_text.
    // Reading stops at END or when no '#' remains.
    while (fget_hash_line(file, key, sizeof key) && !word_equals(key, "END")) {
        extra_desc *record = extra_desc_new();
        record->s_text = safe_strdup(key);
        fget_tilde_text(file, text, sizeof text);
        record->l_text = safe_strdup(text);
        extra_list_append(list, record);
        count++;
    }
    return count;
}

int fget_int_table_row(FILE *file, const char *row_text, int32_t *values, int32_t count) {
    if (!file || !values) return 0;
    int64_t start = table_row_start(row_text, count);
    if (start < 0) return 0;
    int32_t numbers[12];
    int read = fget_block(file, numbers);
    // At most ten numbers are stored, never past count: row "2", count 25 and the line "7 8 9"
    // fill values[20..22]. 1 is returned even when the line held fewer numbers.
    for (int i = 0; i < read && i < 10 && start + i < count; i++)
        values[start + i] = numbers[i];
    return 1;
}

int fget_byte_table_row(FILE *file, const char *row_text, uint8_t *values, int32_t count) {
    if (!file || !values) return 0;
    int64_t start = table_row_start(row_text, count);
    if (start < 0) return 0;
    int32_t numbers[12];
    int read = fget_block(file, numbers);
    for (int i = 0; i < read && i < 10 && start + i < count; i++) {
        // An out-of-range number leaves that entry as it was, and the rest of the row is still
        // stored.
        if (numbers[i] < 0 || numbers[i] > 255) {
            library_log_message("Error in fget_byte_table_row(), value outside 0-255.",
                                vond_log_error, vond_log_utilities);
            continue;
        }
        values[start + i] = (uint8_t)numbers[i];
    }
    return 1;
}

int print_extra_list(FILE *file, const extra_desc *list) {
    if (!file) return 0;
    // All texts are checked before anything is written, so a refused list leaves the file
    // untouched. An A or S text with a line end would split when read back, and an L text with ';'
    // would end early.
    for (const extra_desc *record = list; record; record = record->next) {
        if (text_has_any(record->a_text, "\n\r") || text_has_any(record->s_text, "\n\r") ||
            text_has_any(record->l_text, ";")) {
            library_log_message("Error in print_extra_list(), a text holds a line end or ';' and "
                                "would not read back; nothing written.",
                                vond_log_error, vond_log_utilities);
            return 0;
        }
    }
    const extra_desc *previous = nullptr;
    for (const extra_desc *record = list; record; previous = record, record = record->next) {
        int all_zero = !record->e0 && !record->e1 && !record->e2 && !record->e3;
        // Without its "#E" line a record begins at its first text tag; keep
        // the line when that tag would not start a record on reading.
        int first = first_text_order(record);
        // An all-zero record with an A text after a record ending in S would be read back as a new
        // record, since A (1) is not above S (2), so #E is left out. After a record ending in A, a
        // record starting with S would join it, so #E is written. A record with no texts always
        // keeps its #E line.
        int omit = all_zero && first && (!previous || last_tag_order(previous) >= first);
        if (!omit) {
            fprintf(file, "#E %d", record->e0);
            // Trailing zero values are left out, so 3, 0, 4, 0 prints "#E 3 0 4"; the reader fills
            // the missing values with 0.
            if (record->e3)
                fprintf(file, " %d %d %d", record->e1, record->e2, record->e3);
            else if (record->e2)
                fprintf(file, " %d %d", record->e1, record->e2);
            else if (record->e1)
                fprintf(file, " %d", record->e1);
            fputc('\n', file);
        }
        if (record->a_text) fprintf(file, "#A %s\n", record->a_text);
        if (record->s_text) fprintf(file, "#S %s\n", record->s_text);
        // The ';' ends the text for fget_long, which also consumes the newline after it.
        if (record->l_text) fprintf(file, "#L %s;\n", record->l_text);
    }
    fputs("#end\n", file);
    return 1;
}

namespace {

template <class T>
void print_table(FILE *file, const char *prefix, const T *values, int32_t count) {
    if (!file || !values || count <= 0) return;
    for (int32_t i = 0; i < count; i++) {
        // Each row of ten starts on a new line with the prefix and the row number: prefix "T" and
        // 12 values give "T0" with ten values, then "T1" with two, then a blank line. The row
        // numbers match those that table_row_start turns into start indexes.
        if (i % 10 == 0) fprintf(file, "%s%s%d", i ? "\n" : "", prefix ? prefix : "", i / 10);
        // The int cast prints a uint8_t as a number rather than a character.
        fprintf(file, " %d", (int)values[i]);
    }
    fputs("\n\n", file);
}

} // namespace

void print_int_table(FILE *file, const char *prefix, const int32_t *values, int32_t count) {
    print_table(file, prefix, values, count);
}

void print_byte_table(FILE *file, const char *prefix, const uint8_t *values, int32_t count) {
    print_table(file, prefix, values, count);
}

extra_desc *extra_desc_new() {
    extra_desc *record = extra_desc_pool.get();
    // The pool's storage is uninitialised and may hold a freed record, so zeroing clears next, the
    // texts and e0 to e3.
    memset(record, 0, sizeof *record);
    return record;
}

void extra_desc_free(extra_desc *record) {
    if (!record) return;
    safe_free(&record->s_text);
    safe_free(&record->l_text);
    safe_free(&record->a_text);
    // The record is not unlinked, so the caller must drop it from any list; the next
    // extra_desc_new may return the same storage.
    extra_desc_pool.put(record);
}

void extra_list_free(extra_desc **list) {
    if (!list) return;
    extra_desc *record = *list;
    while (record) {
        // next is read before the free because put() writes the pool's link into the record's
        // storage.
        extra_desc *next = record->next;
        extra_desc_free(record);
        record = next;
    }
    *list = nullptr;
}

// A deep copy that duplicates the texts and keeps the order, so the copy is freed separately from
// list.
extra_desc *extra_list_copy(const extra_desc *list) {
    extra_desc *copy = nullptr;
    for (const extra_desc *record = list; record; record = record->next) {
        extra_desc *twin = extra_desc_new();
        twin->e0 = record->e0, twin->e1 = record->e1, twin->e2 = record->e2, twin->e3 = record->e3;
        twin->s_text = safe_strdup(record->s_text);
        twin->l_text = safe_strdup(record->l_text);
        twin->a_text = safe_strdup(record->a_text);
        extra_list_append(&copy, twin);
    }
    return copy;
}

// Walks to the tail on every call, so building a list of n records costs n squared steps.
// record->next is cleared, so any records that followed it are cut off from it.
void extra_list_append(extra_desc **list, extra_desc *record) {
    if (!list || !record) return;
    record->next = nullptr;
    while (*list)
        list = &(*list)->next;
    *list = record;
}
