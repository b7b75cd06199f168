/*
 * Tests conversion of UTF-8 text to plain ASCII. utf8_decode reads one code point,
 * unicode_to_ascii maps a code point to a short replacement, and utf8_to_ascii and
 * utf8_to_ascii_buffer write the converted text to a vond_fixed_string or to a sized char buffer.
 * The cases show how malformed bytes decode, that a decoded 0 ends the text, that code points
 * without a table entry become '.', and that control characters other than tab, newline and
 * carriage return are dropped. Both output paths are checked against the same expected text, and
 * each has its own truncation rules.
 */
#include "runtime/utf8_to_ascii.h"

#include "runtime/fixed_string.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Runs the vond_fixed_string path, while the loop below also runs the buffer path on the same
// input.
std::string convert(const char *text) {
    vond_fixed_string out;
    utf8_to_ascii(text, out);
    return out.text();
}

} // namespace

TEST(utf8_to_ascii, conversions) {
    struct {
        const char *in, *out;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gruesse"},
        {"\xE2\x82\xAC 5", "EU 5"},  // U+20AC
        {"x\xE2\x84\xA2", "xTM"},    // U+2122
        {"\xF0\x9F\x98\x80!", ".!"}, // an emoji has no entry
        {"a\xE2\x82"
         "b",
         "a,b"}, // cut sequence: U+0082
        {"a\x80"
         "b",
         "a"}, // decodes to 0: the end
        {"a\xC0\x80"
         "b",
         "a"},
        {"\x11\x12\x13\x14\x15", "-\"\"''"},
        {"a\x01\x7F"
         "b\tc\nd\re",
         "ab\tc\nd\re"},
        {"\xC2\x85\xC2\x99\xC2\x81", "...TM "}, // C1 read as Windows-1252
        {"\xC3\xA6\xC5\x93\xC7\x84", "aeoeDZ"},
        {"\xC2\xA9\xC2\xBD\xC2\xB1", "(C)1/2+-"},
        {"\xCD\x9A", "(inf)"}, // U+035A, five characters
        {"\xC8\xA2\xC6\xB7", "83"},
        {"\xF8\xFF"
         "z",
         "..z"},
        {"\xA9"
         "z",
         ")z"}, // stray continuation: low six bits
        {"\xC3"
         "z",
         "z"},             // lone lead: code 3, dropped
        {"\xCE\xB1", "."}, // Greek alpha: not in the table
        {"", ""},
    };
    // Each case goes through both paths. The buffer path returns the number of characters written,
    // so it must equal the expected text's length, and 64 bytes holds every expected output.
    for (auto &c : cases) {
        EXPECT_EQ(c.out, convert(c.in)) << c.in;
        char buffer[64];
        EXPECT_EQ(int(strlen(c.out)), utf8_to_ascii_buffer(c.in, buffer, sizeof buffer));
        EXPECT_STREQ(c.out, buffer);
    }
}

TEST(utf8_to_ascii, table_entries) {
    struct {
        uint32_t code;
        const char *text;
    } cases[] = {{0x80, "EU"},    {0x8D, " "},    {0x93, "\""},  {0xA0, " "},   {0xC4, "Ae"},
                 {0xD6, "Oe"},    {0xDC, "Ue"},   {0xDF, "ss"},  {0xE4, "ae"},  {0xFF, "y"},
                 {0x132, "IJ"},   {0x149, "n"},   {0x17F, "f"},  {0x19F, "O-"}, {0x1C8, "Lj"},
                 {0x1FE, "O/"},   {0x23F, "s"},   {0x2BA, "\""}, {0x2DD, "\""}, {0x308, ".."},
                 {0x35F, "_"},    {0x37E, ";"},   {0x4D4, "AE"}, {0x4E7, "o"},  {0x2010, "-"},
                 {0x2026, "..."}, {0x2030, "%."}, {0x205A, ":"}, {0x20A4, "L"}};
    for (auto &c : cases) {
        ASSERT_NE(nullptr, unicode_to_ascii(c.code)) << std::hex << c.code;
        EXPECT_STREQ(c.text, unicode_to_ascii(c.code)) << std::hex << c.code;
    }
    // Each of these has no entry and returns nullptr. They include 0x7F, just below the first code
    // scanned, and code points beyond the last code scanned.
    for (uint32_t gap : {0x7Fu, 0x1AAu, 0x1C2u, 0x240u, 0x2B5u, 0x2E5u, 0x318u, 0x370u, 0x4E8u,
                         0x2023u, 0x2123u, 0x1F600u})
        EXPECT_EQ(nullptr, unicode_to_ascii(gap)) << std::hex << gap;
    // The table covers exactly 643 code points, each with one to five characters.
    int covered = 0;
    // Every entry in the scanned range must be one to five printable ASCII characters, from 32 to
    // 126.
    for (uint32_t code = 0x80; code <= 0x2122; ++code) {
        const char *t = unicode_to_ascii(code);
        if (!t) continue;
        ++covered;
        size_t n = strlen(t);
        EXPECT_TRUE(n >= 1 && n <= 5) << std::hex << code;
        for (const char *p = t; *p; ++p)
            EXPECT_TRUE(*p >= 32 && *p < 127);
    }
    EXPECT_EQ(643, covered);
}

// The size includes the terminator. A size of 4 leaves room for 3 characters, so "Gru" ends
// partway through a two-character replacement. Likewise, "(C)" in 3 bytes keeps only "(C".
TEST(utf8_to_ascii, buffer_limits) {
    char buffer[8];
    EXPECT_EQ(3, utf8_to_ascii_buffer("Gr\xC3\xBC\xC3\x9F"
                                      "e",
                                      buffer, 4));
    EXPECT_STREQ("Gru", buffer);
    EXPECT_EQ(2, utf8_to_ascii_buffer("\xC2\xA9", buffer, 3)); // "(C)" cut
    EXPECT_STREQ("(C", buffer);
    buffer[0] = 'x';
    // A size of 1 still writes an empty string. A size of 0 writes nothing, so the 'x' remains. A
    // null destination returns 0, and a null source writes an empty string.
    EXPECT_EQ(0, utf8_to_ascii_buffer("abc", buffer, 1));
    EXPECT_STREQ("", buffer);
    buffer[0] = 'x';
    EXPECT_EQ(0, utf8_to_ascii_buffer("abc", buffer, 0));
    EXPECT_EQ('x', buffer[0]);
    EXPECT_EQ(0, utf8_to_ascii_buffer("abc", nullptr, 10));
    EXPECT_EQ(0, utf8_to_ascii_buffer(nullptr, buffer, 8));
    EXPECT_STREQ("", buffer);
}

// At a length of 5998, the lone 'y' still fits and 'z' does not. A multi-character replacement
// instead goes through append, which ends at a length of 6000 with 'a' at index 5998.
TEST(utf8_to_ascii, fixed_string_rules_cut_the_output) {
    vond_fixed_string out;
    out.append(std::string(5998, 'x').c_str());
    utf8_to_ascii("yz", out); // single characters: the second no longer fits
    EXPECT_EQ(5999, out.length());
    EXPECT_EQ('y', out.text()[5998]);

    vond_fixed_string cut;
    cut.append(std::string(5998, 'x').c_str());
    utf8_to_ascii("\xC3\xA4", cut); // "ae" through append: the cut mark
    EXPECT_EQ(6000, cut.length());
    EXPECT_EQ('a', cut.text()[5998]);
}

// There is no EXPECT in this loop. The buffers have their exact size, so any read past the
// terminator would fall outside the allocation, where memory checkers such as AddressSanitizer
// would report it.
TEST(utf8_to_ascii, decoding_never_reads_past_the_terminator) {
    // Each lead byte alone at the very end of an exact-size heap buffer.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        std::unique_ptr<char[]> text(new char[3]);
        text[0] = 'a';
        text[1] = static_cast<char>(lead);
        text[2] = 0;
        char out[16];
        utf8_to_ascii_buffer(text.get(), out, sizeof out);
        vond_fixed_string fixed;
        utf8_to_ascii(text.get(), fixed);
    }
    // A four-byte lead followed by only two continuation bytes. Decoding stops at the terminator,
    // returns a pointer to it, and builds the code from the bytes it did read.
    std::unique_ptr<char[]> partial(new char[4]);
    memcpy(partial.get(), "\xF0\x9F\x98", 4);
    uint32_t code = 0;
    const char *next = utf8_decode(partial.get(), &code);
    EXPECT_EQ(partial.get() + 3, next);
    EXPECT_EQ(0x7D8u, code); // (0x1F << 6) | 0x18
    // Decoding at the terminator itself returns nullptr, which marks the end of the text.
    EXPECT_EQ(nullptr, utf8_decode(next, &code));
    next = utf8_decode("\xE2z", &code);
    EXPECT_EQ('z', *next); // the non-continuation byte is not consumed
    EXPECT_EQ(2u, code);
}
