/*
 * Checks the 5999-character bound of vond_fixed_string: text that does not fit is cut at the same
 * place whether it comes whole or in pieces. After a cut, length() reports 6000 as a cut mark,
 * while text() keeps 5999 characters and the terminator at buf[5999] stays in place.
 */
#include "runtime/fixed_string.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(FixedString, AppendsUpTo5999AndMarksACut) {
    vond_fixed_string s;
    EXPECT_EQ(s.length(), 0);
    EXPECT_STREQ(s.text(), "");

    std::string fits(5999, 'a');
    s.assign(fits.c_str());
    EXPECT_EQ(s.length(), 5999);
    EXPECT_EQ(std::string(s.text()), fits);

    s.append("b"); // one too many: cut
    // A cut shows only in length(), which reads 6000 here, one past the 5999 characters kept.
    EXPECT_EQ(s.length(), 6000);
    EXPECT_EQ(std::string(s.text()), fits);

    s.append("more");
    s.append_char('c');
    EXPECT_EQ(s.length(), 6000);
    EXPECT_EQ(s.buf[5999], 0);
    EXPECT_EQ(std::string(s.text()), fits);

    s.assign(std::string(6000, 'z').c_str());
    EXPECT_EQ(s.length(), 6000);
    EXPECT_EQ(std::string(s.text()), std::string(5999, 'z'));

    // A long text appended in pieces is cut at the same place.
    s.clear();
    std::string piece(1000, 'p');
    for (int i = 0; i < 7; i++)
        s.append(piece.c_str());
    EXPECT_EQ(s.length(), 6000);
    EXPECT_EQ(std::string(s.text()), std::string(5999, 'p'));
}

TEST(FixedString, AppendCharStopsAt5999WithoutMarkingACut) {
    vond_fixed_string s;
    s.assign(std::string(5998, 'a').c_str());
    // Filling the last free place with one character is not a cut, so length() reaches 5999 and no
    // more.
    s.append_char('b');
    EXPECT_EQ(s.length(), 5999);
    EXPECT_EQ(s.text()[5998], 'b');
    s.append_char('c');
    EXPECT_EQ(s.length(), 5999);
    EXPECT_EQ(s.buf[5999], 0);
}

TEST(FixedString, NullAppendsNullMarkerAndClearEmpties) {
    vond_fixed_string s;
    s.assign("x=");
    // A null pointer appends the six characters (null), so x= grows to 8.
    s.append(nullptr);
    EXPECT_STREQ(s.text(), "x=(null)");
    EXPECT_EQ(s.length(), 8);
    s.clear();
    EXPECT_EQ(s.length(), 0);
    EXPECT_STREQ(s.text(), "");
}

} // namespace
