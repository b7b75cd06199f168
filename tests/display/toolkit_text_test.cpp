/*
 * Checks that wx_string_from_8bit keeps every byte below 128 and turns each byte from 128 up into
 * one dot, so a two-byte UTF-8 pair gives two dots. It also covers all byte values from 1 to 255,
 * a null pointer and a length limit.
 */
#include "display/toolkit_text.h"

#include <gtest/gtest.h>

namespace {

// The test main fails a test on any toolkit assertion, so these also prove
// that no byte value reaches one.
TEST(ToolkitText, HighBytesBecomeDotsAndNothingAsserts) {
    const struct {
        const char *name;
        std::string input;
        const char *expected;
    } cases[] = {
        {"plain", "Quellmoor - Player Ayla", "Quellmoor - Player Ayla"},
        {"latin-1 byte",
         "Ren\xe9"
         "e",
         "Ren.e"},
        {"UTF-8 pair",
         "Ren\xc3\xa9"
         "e",
         "Ren..e"},
        {"top byte", "\xff", "."},
        {"empty", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wx_string_from_8bit(c.input.c_str()).ToStdString(), c.expected) << c.name;

    std::string every;
    for (int b = 1; b < 256; b++)
        every += char(b);
    wxString all = wx_string_from_8bit(every.c_str());
    ASSERT_EQ(all.length(), 255u);
    // Index i holds byte i + 1 because the string starts at byte 1: i = 126 is byte 127, which is
    // kept, and i = 127 is byte 128, which becomes a dot.
    for (size_t i = 0; i < all.length(); i++)
        EXPECT_EQ(int(all[i].GetValue()), i + 1 < 128 ? int(i + 1) : '.') << i;

    EXPECT_EQ(wx_string_from_8bit(nullptr), wxString());
    // The length of 3 ends at the high byte, so "z" is never read and the result is "ab.".
    EXPECT_EQ(wx_string_from_8bit("ab\xe9z", 3), "ab.");
}

} // namespace
