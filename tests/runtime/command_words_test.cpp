/*
 * Pins down by example how the word helpers find, compare and abbreviate words, read integers,
 * options and file lines under size limits, copy strings and toggle a keyword list. Words end at a
 * space, tab or newline; null inputs give 0 or nullptr, and the ones that log are counted through
 * log_capture.
 */
#include "runtime/command_words.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "runtime/fixed_string.h"
#include "tests/runtime/log_capture.h"

namespace {

// next_arg skips leading blanks, the first word and the blanks after it, returning where the
// second word starts or nullptr; the rest of the line comes back untouched, so "a\tb\nc" yields
// "b\nc".
TEST(CommandWords, NextArgWalksWords) {
    const char *line = "  north  east";
    const char *second = next_arg(line);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "east");
    EXPECT_EQ(next_arg(second), nullptr);
    EXPECT_EQ(next_arg("north"), nullptr);
    EXPECT_EQ(next_arg("   "), nullptr);
    EXPECT_EQ(next_arg(""), nullptr);
    EXPECT_STREQ(next_arg("a\tb\nc"), "b\nc");
    EXPECT_STREQ(next_arg("a\rb c"), "c"); // carriage return is part of a word

    log_capture log(3);
    EXPECT_EQ(next_arg(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_EQ(log.count("Error in next_arg(), NULL pointer passed in."), 1);
}

struct pair_case {
    const char *a;
    const char *b;
    int expected;
};

// Only ASCII letters fold case: "[Z]" matches "[z]", but '@' and '`' do not, nor do the bytes 0xC4
// and 0xE4. A tab or newline ends a word as a space does; a carriage return does not.
TEST(CommandWords, WordEquals) {
    const pair_case cases[] = {
        {"Look at", "LOOK", 1},
        {"look", "looking", 0},
        {"a\rb", "a", 0},
        {"look\tx", "look\n", 1},
        {"", "", 1},
        {"", "a", 0},
        {nullptr, "a", 0},
        {"a", nullptr, 0},
        {"[Z]", "[z]", 1},
        {"\xC4", "\xE4", 0},
        {"@", "`", 0},
    };
    for (const pair_case &c : cases)
        EXPECT_EQ(word_equals(c.a, c.b), c.expected)
            << (c.a ? c.a : "NULL") << " / " << (c.b ? c.b : "NULL");

    // At most 400 characters are compared.
    std::string w400(400, 'q'), w401(401, 'q');
    EXPECT_EQ(word_equals(w400.c_str(), w400.c_str()), 1);
    // A 401-character word fails even against itself, rather than matching on its first 400
    // characters.
    EXPECT_EQ(word_equals(w401.c_str(), w401.c_str()), 0);
}

struct abbreviation_case {
    const char *word;
    const char *text;
    int minimum;
    int expected;
};

// The result is the matched length. The first word of word must start text's first word, ignoring
// case, and reach minimum unless it is that whole word: "//de" gives 0 against "//debuglevel" but
// 4 against "//de", and "//debuglevel 3" gives 12. A leading space makes an empty first word,
// scoring 0; a negative minimum acts as none.
TEST(CommandWords, AbbreviationWithMinimum) {
    const abbreviation_case cases[] = {
        {"//de", "//debuglevel", 5, 0},
        {"//deb", "//debuglevel", 5, 5},
        {"//debuglevel 3", "//debuglevel", 5, 12},
        {"//de", "//de", 5, 4}, // shorter than the minimum but the whole word
        {"//de", "//de x", 5, 4},
        {"nor", "north", 0, 3},
        {"nor", "nor", 0, 3},
        {"NoR", "north", 0, 3},
        {"north", "nor", 0, 0},
        {"", "north", 0, 0},
        {" n", "north", 0, 0},
        {"x", "north", 0, 0},
        {"n", "north", -3, 1},
        {nullptr, "north", 0, 0},
        {"n", nullptr, 0, 0},
    };
    for (const abbreviation_case &c : cases)
        EXPECT_EQ(is_abbreviation_min(c.word, c.text, c.minimum), c.expected)
            << (c.word ? c.word : "NULL") << " / " << (c.text ? c.text : "NULL") << " min "
            << c.minimum;
    EXPECT_EQ(is_abbreviation("nor", "north"), 3);
    std::string long_word(500, 'k');
    EXPECT_EQ(is_abbreviation(long_word.c_str(), long_word.c_str()), 0);
}

// word_in_list needs a whole word, so "eas" misses "east"; with minimum 2, abbreviation_in_list
// lets the one-letter "e" match only a list word that is exactly "e".
TEST(CommandWords, Lists) {
    EXPECT_EQ(word_in_list("EAST", " north east\tsouth"), 1);
    EXPECT_EQ(word_in_list("eas", "north east"), 0);
    EXPECT_EQ(word_in_list("x", ""), 0);
    EXPECT_EQ(abbreviation_in_list("eas", "north east", 0), 1);
    EXPECT_EQ(abbreviation_in_list("e", "north east", 2), 0);
    EXPECT_EQ(abbreviation_in_list("e", "north e", 2), 1);
    EXPECT_EQ(abbreviation_in_list(nullptr, "north", 0), 0);
}

// Leading digits after an optional sign are read and the rest ignored; a lone sign reads as 0, a
// leading space or other character fails without touching value, and numbers out of int's range
// clamp to INT_MAX or INT_MIN.
TEST(CommandWords, ParseIntegerArg) {
    const struct {
        const char *text;
        int result;
        int value;
    } cases[] = {
        {"42", 1, 42},
        {"-12abc", 1, -12},
        {"+7", 1, 7},
        {"+", 1, 0},
        {"-x", 0, 99},
        {"x1", 0, 99},
        {"", 0, 99},
        {" 5", 0, 99},
        {"99999999999", 1, 2147483647},
        {"-99999999999", 1, -2147483647 - 1},
    };
    for (const auto &c : cases) {
        int value = 99;
        EXPECT_EQ(parse_integer_arg(c.text, &value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(parse_integer_arg("5", nullptr), 1);
    EXPECT_EQ(parse_integer_arg(nullptr, nullptr), 0);
}

// Returns 1 only when the source fits with its terminator: "hello" needs 6 bytes, so the 5-byte
// dest keeps "hell", 0 comes back and the source is logged. A null source leaves dest empty.
TEST(CommandWords, SafeStrcpyCutsAndLogs) {
    log_capture log(1);
    char dest[5];
    EXPECT_EQ(safe_strcpy(dest, "hell", sizeof dest), 1);
    EXPECT_STREQ(dest, "hell");
    EXPECT_EQ(safe_strcpy(dest, "hello", sizeof dest), 0);
    EXPECT_STREQ(dest, "hell");
    EXPECT_EQ(log.count("Error in safe_strcpy(), src overflow. String was: ->hello<-"), 1);
    EXPECT_EQ(safe_strcpy(dest, nullptr, sizeof dest), 0);
    EXPECT_STREQ(dest, "");
    EXPECT_EQ(safe_strcpy(nullptr, "a", 5), 0);
    EXPECT_EQ(safe_strcpy(dest, "a", 0), 0);
    EXPECT_EQ(log.count("NULL src."), 1);
    EXPECT_EQ(log.count("NULL dest."), 1);
    EXPECT_EQ(log.count("dest too short."), 1);

    // The overflow report of a huge source is itself cut, never overrun.
    std::string huge(20000, 'h');
    char one[1];
    EXPECT_EQ(safe_strcpy(one, huge.c_str(), 1), 0);
    EXPECT_EQ(one[0], 0);
}

// from() writes the bytes to an anonymous temporary file and rewinds it so reading starts at the
// first byte; TearDown closes it.
class FgetLine : public ::testing::Test {
  protected:
    FILE *from(const std::string &bytes) {
        file = tmpfile();
        fwrite(bytes.data(), 1, bytes.size(), file);
        rewind(file);
        return file;
    }
    void TearDown() override {
        if (file) fclose(file);
    }
    FILE *file = nullptr;
    log_capture log{1};
};

// fget_line returns the stored length plus one, and 0 at end of file. A carriage return, a newline
// and a NUL each end a line, so "\r\n" gives "ab" and then an empty line; the last line needs no
// ending.
TEST_F(FgetLine, SplitsOnLineEndsAndNul) {
    FILE *f = from(std::string("ab\r\ncd\0e", 8));
    char buf[16];
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "e");
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 0);
    EXPECT_EQ(log.count("fget_line"), 0);
}

// Three characters fit: "abcdef" comes back as "abc" with 4 and one warning, and "def" up to the
// newline is dropped; "abc" then fits exactly without a warning.
TEST_F(FgetLine, LongLineIsCutAndTheRestDropped) {
    FILE *f = from("abcdef\nabc\nx");
    char buf[4];
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(log.count("Warning in fget_line(), string overflow.  String was:abc"), 1);
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(log.count("Warning in fget_line()"), 1);
    EXPECT_EQ(fget_line(f, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(fget_line(f, buf, 1), 0);
}

// next_arg_eol gives the rest of the line after the first word, or nullptr when a newline or only
// blanks follow it. Options match with or without their dash and need a value after them; a prefix
// counts only with vond_option_abbreviated, and option_rest_of_line joins the words after the
// option with single spaces.
TEST(CommandWordsServer, LineWordsAndOptions) {
    EXPECT_STREQ(next_arg_eol("say  hello there"), "hello there");
    EXPECT_EQ(next_arg_eol("say\nnext"), nullptr);
    EXPECT_EQ(next_arg_eol("say "), nullptr);
    EXPECT_STREQ(last_arg("get all  sword "), "sword ");
    EXPECT_EQ(last_arg("   "), nullptr);

    vond_fixed_string out;
    EXPECT_EQ(option_argument("ban -time 30 bob", "time", vond_option_anywhere, &out), 1);
    EXPECT_STREQ(out.text(), "30");
    EXPECT_EQ(option_argument("ban bob -time", "-time", vond_option_anywhere, &out), 0);
    EXPECT_EQ(option_argument("ban -ti 30", "-time", vond_option_anywhere, &out), 0);
    EXPECT_EQ(option_argument("ban -ti 30", "-time", vond_option_anywhere | vond_option_abbreviated,
                              &out),
              1);
    EXPECT_EQ(option_rest_of_line("-reason  too   loud\tnow", "reason", vond_option_first, &out),
              1);
    EXPECT_STREQ(out.text(), "too loud now");
    EXPECT_EQ(option_rest_of_line("x -reason a", "reason", vond_option_first, &out), 0);
    EXPECT_NE(find_option("kill bob force", "force", vond_option_last), nullptr);
    EXPECT_EQ(find_option("force kill bob", "force", vond_option_last), nullptr);
    EXPECT_EQ(has_force_option("delete it -FORCE"), 1);
    EXPECT_EQ(has_force_option("delete it force"), 1);
    EXPECT_EQ(has_force_option("delete it forced"), 0);
}

// In all_words_abbreviate_text a tilde with the letter after it and quote marks stay out of the
// words, so "bla" starts 'Black' but "rbla" and "gsw" start nothing.
TEST(CommandWordsServer, ListTests) {
    EXPECT_EQ(list_has_abbreviation("sw", "long sword"), 1);
    EXPECT_EQ(all_words_abbreviate_list("lo sw", "long sword"), 1);
    EXPECT_EQ(all_words_abbreviate_list("lo ax", "long sword"), 0);
    EXPECT_EQ(all_words_abbreviate_list("", "long sword"), 0);
    EXPECT_EQ(list_contains_word("red green", "GREEN"), 1);
    EXPECT_EQ(all_words_in_list("green red", "red green blue"), 1);
    EXPECT_EQ(all_words_in_list("green pink", "red green blue"), 0);
    EXPECT_EQ(all_words_abbreviate_text("bla sw", "a ~R'Black' ~Gsword"), 1);
    EXPECT_EQ(all_words_abbreviate_text("rbla", "a ~R'Black' ~Gsword"), 0);
    EXPECT_EQ(all_words_abbreviate_text("gsw", "a ~R'Black' ~Gsword"), 0);
}

// Matching is case-sensitive and '*' takes any run, empty included, so "abcbd" matches "a*bd" only
// with the star taking "bc". An empty pattern matches only empty text.
TEST(CommandWordsServer, WildcardMatch) {
    const struct {
        const char *text;
        const char *pattern;
        int expected;
    } cases[] = {
        {"sword", "sword", 1}, {"sword", "Sword", 0}, {"longsword", "*sword", 1},
        {"sword", "s*d", 1},   {"sd", "s*d", 1},      {"swords", "s*d", 0},
        {"abcbd", "a*bd", 1},  {"", "*", 1},          {"", "", 1},
        {"a", "", 0},          {"ab", "a**", 1},      {nullptr, "*", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wildcard_match(c.text, c.pattern), c.expected)
            << (c.text ? c.text : "NULL") << " ~ " << c.pattern;
}

// Each line toggles its first word in a space-separated list, matched ignoring case; removing the
// last word leaves nullptr, and "NULL" deletes the list or reports it already empty.
TEST(CommandWordsServer, KeywordToggle) {
    char *list = nullptr;
    EXPECT_STREQ(add_remove_keyword_line("NULL", &list), "List is already empty.");
    EXPECT_STREQ(add_remove_keyword_line("fire", &list), "Keyword added.");
    EXPECT_STREQ(add_remove_keyword_line("ice extra", &list), "Keyword added.");
    EXPECT_STREQ(list, "fire ice");
    EXPECT_STREQ(add_remove_keyword_line("FIRE", &list), "Keyword removed.");
    EXPECT_STREQ(list, "ice");
    EXPECT_STREQ(add_remove_keyword_line("ice", &list), "Keyword removed.");
    EXPECT_EQ(list, nullptr);
    add_remove_keyword_line("a", &list);
    EXPECT_STREQ(add_remove_keyword_line("NULL", &list), "List deleted.");
    EXPECT_EQ(list, nullptr);

    log_capture log(1);
    EXPECT_EQ(add_remove_keyword_line(nullptr, &list), nullptr);
    EXPECT_EQ(add_remove_keyword_line("a", nullptr), nullptr);
    EXPECT_EQ(log.count("Error in add_remove_keyword_line(), null dest?"), 2);
}

} // namespace
