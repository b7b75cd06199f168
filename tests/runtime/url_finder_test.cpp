/*
 * Tests find_url_at_column, which finds the URL covering a given column of a text line. It writes
 * the URL to a vond_fixed_string, returns 1, and optionally reports the URL's first and last
 * columns. find wraps one call and records every output, and click turns a marker substring into
 * the column of its first occurrence. The cases cover bracket and punctuation trimming, choice of
 * the scheme, and which host-like text is accepted without a scheme.
 */
#include "runtime/url_finder.h"

#include "runtime/fixed_string.h"

#include <gmock/gmock.h>

#include <string>

namespace {

struct found {
    int result, start, end;
    std::string url;
};

found find(const std::string &line, int column) {
    vond_fixed_string out;
    found f{0, -1, -1, ""};
    f.result = find_url_at_column(out, line.c_str(), column, &f.start, &f.end);
    if (f.result) f.url = out.text();
    return f;
}

// The URL found by a click on the first occurrence of marker in line.
std::string click(const std::string &line, const std::string &marker) {
    // The marker must occur in line; each caller passes one that does.
    return find(line, int(line.find(marker))).url;
}

} // namespace

TEST(url_finder, every_column_of_a_url_finds_all_of_it) {
    const std::string line = "see http://ab.cd/x for";
    // Every column from the first character to the last finds the whole URL. Column 3 and column
    // 18 are the spaces around it, and -1 and 1000 lie outside the line.
    for (int column = 4; column <= 17; ++column) {
        found f = find(line, column);
        EXPECT_EQ(1, f.result) << column;
        EXPECT_EQ("http://ab.cd/x", f.url);
        EXPECT_EQ(4, f.start);
        EXPECT_EQ(17, f.end);
    }
    for (int column : {-1, 2, 3, 18, 22, 1000})
        EXPECT_EQ(0, find(line, column).result) << column;
    vond_fixed_string out;
    // The start and end pointers may be null, and a null line returns 0.
    EXPECT_EQ(1, find_url_at_column(out, line.c_str(), 5, nullptr, nullptr));
    EXPECT_EQ(0, find_url_at_column(out, nullptr, 0, nullptr, nullptr));
}

TEST(url_finder, punctuation_and_brackets) {
    // Balanced brackets inside the URL are kept, while the pair wrapping the whole URL is trimmed.
    EXPECT_EQ("http://ab.cd/b(c)d", click("(http://ab.cd/b(c)d)", "ab."));
    EXPECT_EQ("http://ab.cd/b(c)d", click("(http://ab.cd/b(c)d)", "c)"));
    EXPECT_EQ("", click("(http://ab.cd/b(c)d)", "(h")); // the trimmed outer brackets
    // Column 19 is the trimmed outer ')', so it finds nothing.
    EXPECT_EQ(0, find("(http://ab.cd/b(c)d)", 19).result);
    // A trailing '.' is dropped from the URL.
    EXPECT_EQ("www.ab.cd", click("go to www.ab.cd.", "ab"));
    EXPECT_EQ("ab.cd.ef:8080/x", click("at ab.cd.ef:8080/x.", "8080"));
    EXPECT_EQ("https://a.bc/[x]", click("[https://a.bc/[x]]?", "bc"));
    EXPECT_EQ("", click("www.a.bc/x)y", "y")); // the lone ')' cuts before the click
    EXPECT_EQ("www.a.bc/x", click("www.a.bc/x)y", "x"));
    EXPECT_EQ("http://a.b/c", click("\"http://a.b/c\"", "c\""));
}

TEST(url_finder, the_start_is_the_nearest_scheme_left_of_the_click) {
    // A click left of "http" finds nothing, even though the 'x' touches the scheme.
    EXPECT_EQ("", click("xhttp://a.bc", "x"));
    found f = find("xhttp://a.bc", 1);
    EXPECT_EQ("http://a.bc", f.url);
    EXPECT_EQ(1, f.start);
    EXPECT_EQ("ftp://q.rs", click("ftp://q.rs", "rs"));
    EXPECT_EQ("", click("HTTP://a", "a")); // upper case is no scheme; no host either
}

TEST(url_finder, host_like_text_without_a_scheme) {
    for (const char *host : {"x.ab:0", "a..b.cd", "X.AB", "a.abcdef", "10.0.0.1", "user@ab.cd"}) {
        std::string line = std::string("at ") + host + " now";
        EXPECT_EQ("", click(line, host)) << host;
        std::string with_scheme = std::string("at http://") + host + " now";
        EXPECT_EQ(std::string("http://") + host, click(with_scheme, host)) << host;
    }
    // A scheme followed only by "a" finds nothing.
    EXPECT_EQ("", click("see http://a now", "a now"));
    EXPECT_EQ("ab.com", click("ab.com", "com"));
    EXPECT_EQ("ab.info/x", click("ab.info/x", "x"));
    EXPECT_EQ("a.bc:80", click("a.bc:80", "80"));
    // Text after the port digits makes the whole candidate fail.
    EXPECT_EQ("", click("a.bc:80x", "80"));
    EXPECT_EQ("", click("don't say it's a 'word'", "word"));
}
