/*
 * Tests the tagged text format. print_extra_list writes extra_desc lists as "#S", "#E", "#A" and
 * "#L" lines closed by "#end", and fget_extra_list reads them back. Also tested are the lower
 * readers for tags, for texts ended by ';', '~' or a line end, for blocks of up to twelve numbers,
 * and for indexed integer and byte tables. Streams come from fmemopen over a string (input) and
 * open_memstream (output), so no files are touched. Lists are built with make_list and compared
 * field by field with expect_same_lists.
 */
#include "runtime/tagged_text_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/runtime/log_capture.h"

namespace {

// A read-only stream over text.
struct input {
    explicit input(const std::string &text) : data(text) {
        // fmemopen reads data's buffer in place, which is why the text is kept as a member for as
        // long as the stream lives.
        file = fmemopen(data.empty() ? nullptr : &data[0], data.size(), "r");
        // An empty text has no buffer to lend; if fmemopen refuses size 0, a one-byte buffer
        // allocated by fmemopen itself is used instead.
        if (!file) file = fmemopen(nullptr, 1, "r");
    }
    ~input() { fclose(file); }
    // Returns everything still unread, which shows where a reader stopped.
    std::string rest() {
        std::string out;
        int c;
        while ((c = getc(file)) != EOF)
            out += (char)c;
        return out;
    }
    std::string data;
    FILE *file;
};

// Collects what a writer writes.
struct output {
    output() { file = open_memstream(&buffer, &size); }
    ~output() { free(buffer); }
    // Flushing updates buffer and size; the stream is then closed, so call this once, after all
    // writing.
    std::string text() {
        fflush(file);
        std::string out(buffer, size);
        fclose(file);
        file = nullptr;
        return out;
    }
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file;
};

// e fills e0 to e3, and a, s and l fill the three texts; a null pointer means the text is absent.
struct record_values {
    int32_t e[4];
    const char *a, *s, *l;
};

// Appends the records in the given order, with each text copied by strdup, so the list holds its
// own strings and not the test's literals.
extra_desc *make_list(const std::vector<record_values> &records) {
    extra_desc *list = nullptr;
    for (const record_values &values : records) {
        extra_desc *record = extra_desc_new();
        record->e0 = values.e[0], record->e1 = values.e[1], record->e2 = values.e[2],
        record->e3 = values.e[3];
        record->a_text = values.a ? strdup(values.a) : nullptr;
        record->s_text = values.s ? strdup(values.s) : nullptr;
        record->l_text = values.l ? strdup(values.l) : nullptr;
        extra_list_append(&list, record);
    }
    return list;
}

// Maps a null text to a printable marker, so EXPECT_EQ can compare absent texts.
std::string text_or_null(const char *text) {
    return text ? text : "(null)";
}

// Walks both lists in step; the two null checks at the end catch one list being longer than the
// other.
void expect_same_lists(const extra_desc *a, const extra_desc *b) {
    for (; a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->e0, b->e0);
        EXPECT_EQ(a->e1, b->e1);
        EXPECT_EQ(a->e2, b->e2);
        EXPECT_EQ(a->e3, b->e3);
        EXPECT_EQ(text_or_null(a->a_text), text_or_null(b->a_text));
        EXPECT_EQ(text_or_null(a->s_text), text_or_null(b->s_text));
        EXPECT_EQ(text_or_null(a->l_text), text_or_null(b->l_text));
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

} // namespace

// Each list must survive a write and read unchanged, and so must a copy of what was read;
// fget_extra_list returns the record count, 0 for the empty case.
TEST(tagged_text_file, extra_lists_round_trip) {
    const std::vector<std::vector<record_values>> cases = {
        {},
        {{{1, 2, 3, 4}, "keyword", "short", "long\nover two lines"}},
        {{{-5, 0, 0, 0}, nullptr, "only s", nullptr}},
        {{{0, 0, 7, 0}, nullptr, nullptr, nullptr}},
        {{{0, 0, 0, 0}, nullptr, "first", nullptr}, {{0, 0, 0, 0}, nullptr, "second", nullptr}},
        // Without their "#E" lines these two would read back as one record.
        {{{0, 0, 0, 0}, "a only", nullptr, nullptr}, {{0, 0, 0, 0}, nullptr, "s after a", "l"}},
        {{{9, 0, 0, 0}, nullptr, nullptr, nullptr}, {{0, 0, 0, 0}, "a after e", nullptr, nullptr}},
        {{{2147483647, -2147483647 - 1, 1, 0}, "~Rred~N colour", "  leading blanks", ""}},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        extra_desc *list = make_list(cases[i]);
        output out;
        ASSERT_EQ(print_extra_list(out.file, list), 1);
        input in(out.text());
        extra_desc *read = nullptr;
        EXPECT_EQ(fget_extra_list(in.file, &read), (int)cases[i].size());
        expect_same_lists(list, read);
        extra_desc *copy = extra_list_copy(read);
        expect_same_lists(list, copy);
        extra_list_free(&list);
        extra_list_free(&read);
        extra_list_free(&copy);
        // extra_list_free also sets the head pointer to null.
        EXPECT_EQ(read, nullptr);
    }
}

TEST(tagged_text_file, extra_list_format) {
    extra_desc *list =
        make_list({{{0, 0, 0, 0}, nullptr, "sign", nullptr}, {{3, 0, 5, 0}, "a", nullptr, "text"}});
    output out;
    print_extra_list(out.file, list);
    // The first record has all e values zero, so no #E line is written for it. In the second,
    // trailing zeros are dropped ("#E 3 0 5"), and the L text ends with ';'.
    EXPECT_EQ(out.text(), "#S sign\n#E 3 0 5\n#A a\n#L text;\n#end\n");
    extra_list_free(&list);

    // The #A and #S after a single #E belong to the same record, so the result is one record with
    // e = {1, 2, 0, 0}.
    input in("#E 1 2\n#A x\n#S y\n#end\n");
    extra_desc *read = nullptr;
    ASSERT_EQ(fget_extra_list(in.file, &read), 1);
    expect_same_lists(read, make_list({{{1, 2, 0, 0}, "x", "y", nullptr}}));
    extra_list_free(&read);
}

// An #E line is read only up to its own end. Extra numbers, junk, or a line end written as CR, LF
// or CR LF must not swallow the #A or #S that follows.
TEST(tagged_text_file, an_e_line_ends_where_its_line_ends) {
    const struct {
        const char *what;
        std::string text;
        record_values expected;
    } cases[] = {
        {"twelve numbers",
         "#E 1 2 3 4 5 6 7 8 9 10 11 12\n#A x\n#S y\n#end\n",
         {{1, 2, 3, 4}, "x", "y", nullptr}},
        {"more than twelve",
         "#E 1 2 3 4 5 6 7 8 9 10 11 12 13 junk\n#A x\n#end\n",
         {{1, 2, 3, 4}, "x", nullptr, nullptr}},
        {"junk after the numbers",
         "#E 1 junk\n#A x\n#end\n",
         {{1, 0, 0, 0}, "x", nullptr, nullptr}},
        {"no numbers at all", "#E\n#A x\n#S y\n#end\n", {{0, 0, 0, 0}, "x", "y", nullptr}},
        {"carriage returns alone", "#E 1 2\r#A x\r#S y\r#end\r", {{1, 2, 0, 0}, "x", "y", nullptr}},
        {"CR LF",
         "#E 1 2 3 4 5 6 7 8 9 10 11 12\r\n#A x\r\n#end\r\n",
         {{1, 2, 3, 4}, "x", nullptr, nullptr}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        input in(c.text);
        extra_desc *read = nullptr;
        EXPECT_EQ(fget_extra_list(in.file, &read), 1);
        extra_desc *expected = make_list({c.expected});
        expect_same_lists(read, expected);
        extra_list_free(&read);
        extra_list_free(&expected);
    }
}

// A text holding a line end, a carriage return or, in L, a semicolon fails the whole list. Nothing
// is written, not even the valid first record, the call returns 0, and each of the three lists
// logs one error.
TEST(tagged_text_file, texts_that_would_not_read_back_are_refused_whole) {
    log_capture log(1);
    for (const record_values &bad :
         {record_values{{1, 0, 0, 0}, "line\nend", nullptr, nullptr},
          record_values{{1, 0, 0, 0}, nullptr, "carriage\rreturn", nullptr},
          record_values{{1, 0, 0, 0}, nullptr, nullptr, "semi;colon"}}) {
        extra_desc *list = make_list({{{4, 0, 0, 0}, "fine", nullptr, nullptr}, bad});
        output out;
        EXPECT_EQ(print_extra_list(out.file, list), 0);
        EXPECT_EQ(out.text(), "");
        extra_list_free(&list);
    }
    EXPECT_EQ(log.count("Error in print_extra_list()"), 3);
}

// Reading stops at the unknown tag: the record read so far is kept, the count is 1, and "#S never"
// is not read.
TEST(tagged_text_file, an_invalid_tag_stops_the_list) {
    log_capture log(1);
    input in("#E 1\n#S kept\n#Q what\n#S never\n#end\n");
    extra_desc *read = nullptr;
    EXPECT_EQ(fget_extra_list(in.file, &read), 1);
    EXPECT_STREQ(read->s_text, "kept");
    EXPECT_EQ(log.count("Error in fget_extra_list(), invalid tag 'Q' found."), 1);
    extra_list_free(&read);
}

TEST(tagged_text_file, tags_and_texts) {
    log_capture log(1);
    char buffer[8];
    {
        input in("junk #name value");
        // fget_tag skips to '#' and reads the name up to a blank, returning its length plus one
        // ("name" gives 5); the blank is consumed too.
        EXPECT_EQ(fget_tag(in.file, buffer, sizeof buffer), 5);
        EXPECT_STREQ(buffer, "name");
        EXPECT_EQ(in.rest(), "value");
    }
    {
        input in("#muchtoolongtag rest");
        // An 8-byte buffer holds 7 characters and the terminator, so the tag is cut to "muchtoo",
        // a warning is logged, and 8 is returned.
        EXPECT_EQ(fget_tag(in.file, buffer, sizeof buffer), 8);
        EXPECT_STREQ(buffer, "muchtoo");
        EXPECT_EQ(log.count("Warning in fget_tag(), string overflow.  String was:muchtoo"), 1);
        input none("no hash here");
        EXPECT_EQ(fget_tag(none.file, buffer, sizeof buffer), 0);
    }
    {
        input in("long text;\nnext");
        char text[64];
        // Reads up to ';' and returns the length plus one (9 gives 10); the line end after the ';'
        // is consumed.
        EXPECT_EQ(fget_long(in.file, text, sizeof text), 10);
        EXPECT_STREQ(text, "long text");
        EXPECT_EQ(in.rest(), "next");
        input empty("");
        EXPECT_EQ(fget_long(empty.file, text, sizeof text), 0);
    }
    {
        input in(" semi text;Xrest");
        char text[64];
        // The leading blank is skipped, and the single character after the ';' ('X') is consumed.
        EXPECT_EQ(fget_semicolon_text(in.file, text, sizeof text), 10);
        EXPECT_STREQ(text, "semi text");
        EXPECT_EQ(in.rest(), "rest");
    }
    {
        input in("text ~Rred~~ ~\nafter");
        char text[64];
        // '~' followed by a letter or by another '~' stays in the text; a '~' followed by a line
        // end closes it, giving 13 characters and a return of 14.
        EXPECT_EQ(fget_tilde_text(in.file, text, sizeof text), 14);
        EXPECT_STREQ(text, "text ~Rred~~ ");
        EXPECT_EQ(in.rest(), "after");
    }
    {
        // At most size-3 characters; the rest stays for the next read.
        input in("abcdefgh~x");
        char text[6];
        EXPECT_EQ(fget_tilde_text(in.file, text, sizeof text), 4);
        EXPECT_STREQ(text, "abc");
        EXPECT_EQ(in.rest(), "defgh~x");
        // A 2-byte buffer has no room for any text, so the call returns 0 and writes only the
        // terminator.
        char tiny[2] = {'z', 'z'};
        input small("abc~x");
        EXPECT_EQ(fget_tilde_text(small.file, tiny, sizeof tiny), 0);
        EXPECT_EQ(tiny[0], 0);
    }
    {
        input in("skip #hash line here\nnext");
        char text[64];
        // Skips to '#' and keeps the rest of the line after the tag character: 14 characters, so
        // it returns 15.
        EXPECT_EQ(fget_hash_line(in.file, text, sizeof text), 15);
        EXPECT_STREQ(text, "hash line here");
        input lines("#VERSION 2\n");
        EXPECT_EQ(fget_line_starts_with(lines.file, "#VERSION"), 1);
        // Returns 0 because the first text is shorter than the prefix it must start with.
        EXPECT_EQ(text_starts_with("#VER", "#VERSION"), 0);
    }
}

// fget_block reads up to twelve numbers from one line and returns how many it read. The 0x55 fill
// proves that every unread slot is set to zero.
TEST(tagged_text_file, number_blocks) {
    log_capture log(1);
    struct block_case {
        const char *text;
        int count;
        std::vector<int32_t> numbers;
        const char *rest;
    } cases[] = {
        {"5 6\nnext", 2, {5, 6}, "\nnext"},
        {"\t-7  +8\r\n", 2, {-7, 8}, "\r\n"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14\nnext",
         12,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "next"},
        {"-2147483648 2147483647\n", 2, {-2147483647 - 1, 2147483647}, "\n"},
        {"4 99999999999 5\n", 1, {4}, " 5\n"},
        {"4 x 5\n", 1, {4}, "x 5\n"},
        {"3 4", 2, {3, 4}, ""},
    };
    for (const block_case &c : cases) {
        SCOPED_TRACE(c.text);
        input in(c.text);
        int32_t numbers[12];
        memset(numbers, 0x55, sizeof numbers);
        EXPECT_EQ(fget_block(in.file, numbers), c.count);
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(numbers[i], i < (int)c.numbers.size() ? c.numbers[i] : 0);
        EXPECT_EQ(in.rest(), c.rest);
    }
    EXPECT_EQ(log.count("Error in fget_block(), EOF encountered."), 1);
    EXPECT_EQ(log.count("Error in fget_block(), bad number '99999999999'."), 1);

    input in("1.5 -2e3 1e999\n");
    double values[12];
    // 1e999 is out of range, so reading stops at 2 values and values[2] is zeroed.
    EXPECT_EQ(fget_dblock(in.file, values), 2);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], -2000.0);
    EXPECT_EQ(values[2], 0.0);
}

TEST(tagged_text_file, tables_round_trip_and_refuse_rows_outside) {
    int32_t values[23];
    for (int i = 0; i < 23; i++)
        values[i] = i * 1000 - 7;
    output out;
    // Each row is the tag, the row index and up to ten values, and the table ends with a blank
    // line: 23 values give rows 0, 1 and 2, with 3 values in the last.
    print_int_table(out.file, "#T", values, 23);
    std::string text = out.text();
    EXPECT_EQ(text.substr(0, 38), "#T0 -7 993 1993 2993 3993 4993 5993 69");
    EXPECT_EQ(text.substr(text.size() - 23), "#T2 19993 20993 21993\n\n");

    int32_t read[23] = {};
    input in(text);
    char tag[16];
    int rows = 0;
    while (fget_tag(in.file, tag, sizeof tag))
        rows += fget_int_table_row(in.file, tag + 1, read, 23);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(memcmp(read, values, sizeof values), 0);

    log_capture log(1);
    int32_t untouched[10] = {};
    // A 10-value table has only row 0. A negative row, row 1, an overflowing index and a
    // non-number are all refused with 0, and the array is left untouched.
    for (const char *row : {"-1", "1", "99999999999", "x"}) {
        input line(" 1 2 3\n");
        EXPECT_EQ(fget_int_table_row(line.file, row, untouched, 10), 0) << row;
    }
    for (int32_t value : untouched)
        EXPECT_EQ(value, 0);

    uint8_t bytes[12] = {};
    input byte_line(" 1 255 256 -1 7\n");
    // Row 1 starts at index 10 and the array has 12 slots, so only the first two values are
    // stored.
    EXPECT_EQ(fget_byte_table_row(byte_line.file, "1", bytes, 12), 1);
    EXPECT_EQ(bytes[10], 1);
    EXPECT_EQ(bytes[11], 255);
    output byte_out;
    print_byte_table(byte_out.file, "#B", bytes, 12);
    // Zero values are printed too; row 1 holds just the two stored bytes.
    EXPECT_EQ(byte_out.text(), "#B0 0 0 0 0 0 0 0 0 0 0\n#B1 1 255\n\n");
}

TEST(tagged_text_file, key_text_lists) {
    // Each "#key" line sets s_text, and the tilde text after it becomes l_text; "#END" stops
    // reading, so "#ignored" is not read and the count is 2.
    input in("#north\nA road ~Ggreen~N.~\n#south\nA wall.~\n#END\n#ignored\n");
    extra_desc *list = nullptr;
    EXPECT_EQ(fget_key_text_list(in.file, &list), 2);
    expect_same_lists(list, make_list({{{0, 0, 0, 0}, nullptr, "north", "A road ~Ggreen~N."},
                                       {{0, 0, 0, 0}, nullptr, "south", "A wall."}}));
    extra_list_free(&list);
}
