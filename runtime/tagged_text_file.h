// Tagged text files: the server side's plain-text record format. Lines begin
// with a '#' tag; numbers follow on the same line; texts end at the line end,
// at ';' or at a '~'; descriptions are lists of extra-description records.
// Readers take a stdio FILE, cut what does not fit and log it. Numbers are
// range-checked as they are read, so a hostile file cannot overflow them.
#pragma once

#include <cstdint>
#include <cstdio>

// One extra description, from its typed pool (whose link overlays the first
// word while the record is free). Texts are owned heap strings.
struct extra_desc {
    int32_t e0, e1, e2, e3;
    char *s_text;
    char *l_text;
    char *a_text;
    extra_desc *next;
};

// ---- Readers ----

// Skips to the next '#' and reads the tag after it, up to a blank, line end
// or end of file (the terminator is consumed). Length + 1, or 0 without '#'.
int fget_tag(FILE *file, char *buffer, int size);
// A text up to ';' or NUL, then one more character (the line end).
// Length + 1, or 0 at end of file before the first character.
int fget_long(FILE *file, char *buffer, int size);
// Up to 12 integers from the rest of the line; the line end stays unread.
// A number outside the int32 range stops the read like a failed conversion.
// Entries not read are 0. Returns the count read.
int fget_block(FILE *file, int32_t numbers[12]);
int fget_dblock(FILE *file, double numbers[12]);
// Skips to the next '#' and reads the rest of the line. Length + 1, or 0.
int fget_hash_line(FILE *file, char *buffer, int size);
// A text ended by a '~' that is followed neither by 'A'-'Z' nor by '~' (those
// pairs are colour codes and stay in the text). Reading stops once size-3
// characters are stored (a colour pair read last makes it size-2); the rest
// of a longer text stays unread. Length + 1; 0 when size < 3.
int fget_tilde_text(FILE *file, char *buffer, int size);
// Skips one character, then reads up to ';' (and one more character) or end
// of file. Length + 1, or 0 at end of file.
int fget_semicolon_text(FILE *file, char *buffer, int size);
// 1 when the next line (read as fget_line reads it) begins with text.
int fget_line_starts_with(FILE *file, const char *text);
int text_starts_with(const char *text, const char *prefix);

// Replaces *list with the records read up to "#end"; returns their count.
int fget_extra_list(FILE *file, extra_desc **list);
// Replaces *list with key ("#" line, in s_text) and '~' text (l_text) pairs up
// to a "#END" line; returns their count.
int fget_key_text_list(FILE *file, extra_desc **list);
// One table row: row = the number in row_text; up to 10 numbers of the line go
// to values[row * 10] onward while below count. 0 when the row lies outside
// the table (nothing is read then), else 1.
int fget_int_table_row(FILE *file, const char *row_text, int32_t *values, int32_t count);
// The same for bytes; a number outside 0-255 leaves its entry unchanged.
int fget_byte_table_row(FILE *file, const char *row_text, uint8_t *values, int32_t count);

// ---- Writers ----

// Writes the list and "#end". Texts that could not be read back as they are
// (a line end in "#A"/"#S" texts, ';' in "#L" texts) are refused with a log
// line: then nothing is written and 0 returned, else 1.
int print_extra_list(FILE *file, const extra_desc *list);
// One line per 10 values: prefix, row number, " %d" per value; a blank line
// after the last row.
void print_int_table(FILE *file, const char *prefix, const int32_t *values, int32_t count);
void print_byte_table(FILE *file, const char *prefix, const uint8_t *values, int32_t count);

// ---- Lists ----

// A zeroed record from the pool.
extra_desc *extra_desc_new();
// Frees its texts and returns it to the pool.
void extra_desc_free(extra_desc *record);
// Frees every record of *list and sets it to NULL.
void extra_list_free(extra_desc **list);
// A deep copy (texts duplicated).
extra_desc *extra_list_copy(const extra_desc *list);
// Appends record at the end of *list.
void extra_list_append(extra_desc **list, extra_desc *record);
