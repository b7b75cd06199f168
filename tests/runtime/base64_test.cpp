/*
 * Tests the base64 routines: encoding into a fixed string, encoding a C string, decoding into a
 * byte buffer or appending to a fixed string, and the one-character alphabet maps. The encode
 * helper wraps the encoder and fails the calling test unless it reports 1. The tests check round
 * trips of standard vectors, the 5999-character limit of a fixed string, and how decoding treats
 * null, empty, padded, malformed and oversized input.
 */
#include "runtime/base64.h"

#include "runtime/fixed_string.h"

#include <gmock/gmock.h>

#include <string>

namespace {

std::string encode(const std::string &bytes) {
    vond_fixed_string out;
    // On a 0 the partial text is still returned, so the caller's comparison shows what was
    // written.
    EXPECT_EQ(1, vond_base64_encode(out, bytes.data(), int(bytes.size())));
    return out.text();
}

} // namespace

TEST(base64, standard_vectors) {
    struct {
        const char *in, *out;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {"abc", "YWJj"},
                 {"ab", "YWI="},
                 {"a", "YQ=="}};
    for (auto &c : cases) {
        EXPECT_EQ(c.out, encode(c.in)) << c.in;
        vond_fixed_string s;
        EXPECT_EQ(1, vond_base64_encode_string(s, c.in));
        EXPECT_STREQ(c.out, s.text());
        // Sixteen bytes holds the longest decoded case, "foobar" at six.
        unsigned char buffer[16];
        int n = vond_base64_decode(buffer, sizeof buffer, c.out);
        EXPECT_EQ(std::string(c.in), std::string(reinterpret_cast<char *>(buffer), n));
    }
    EXPECT_EQ("AP8Q", encode(std::string("\x00\xFF\x10", 3)));
}

TEST(base64, output_stops_at_5999_characters) {
    vond_fixed_string out;
    out.append(std::string(5995, 'x').c_str());
    // 5995 plus the four characters of "abc" reaches 5999, which reports 0 even though all four
    // were written; 5994 plus four, below, leaves 5998 and reports 1.
    EXPECT_EQ(0, vond_base64_encode(out, "abc", 3));
    EXPECT_EQ(5999, out.length());
    EXPECT_EQ("YWJj", std::string(out.text() + 5995));

    vond_fixed_string fits;
    fits.append(std::string(5994, 'x').c_str());
    EXPECT_EQ(1, vond_base64_encode(fits, "abc", 3));
    EXPECT_EQ(5998, fits.length());

    // Longer than one internal chunk: joined without fill characters, then cut.
    std::string big(6000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    vond_fixed_string long_out;
    EXPECT_EQ(0, vond_base64_encode(long_out, big.data(), int(big.size())));
    EXPECT_EQ(5999, long_out.length());
    EXPECT_EQ(std::string::npos, std::string(long_out.text()).find('='));
    unsigned char back[6000];
    // 5996 characters are 1499 groups of four, each decoding to three bytes: 4497.
    std::string head(long_out.text(), 5996); // whole groups only
    EXPECT_EQ(4497, vond_base64_decode(back, sizeof back, head.c_str()));
    EXPECT_EQ(0, memcmp(back, big.data(), 4497));

    vond_fixed_string empty;
    // Null data reports 0, while zero or negative lengths report 1 and write nothing.
    EXPECT_EQ(0, vond_base64_encode(empty, nullptr, 3));
    EXPECT_EQ(1, vond_base64_encode(empty, "x", 0));
    EXPECT_EQ(1, vond_base64_encode(empty, "x", -4));
    EXPECT_EQ(0, empty.length());
    // out already holds 5999 characters, so even empty input reports 0.
    EXPECT_EQ(0, vond_base64_encode(out, "x", 0)); // already at 5999
}

TEST(base64, alphabet_maps) {
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(v, vond_base64_value(vond_base64_char(v)));
    EXPECT_EQ('A', vond_base64_char(0));
    EXPECT_EQ('/', vond_base64_char(63));
    EXPECT_EQ('=', vond_base64_char(64));
    EXPECT_EQ('=', vond_base64_char(-1));
    EXPECT_EQ(0, vond_base64_value('*'));
    EXPECT_EQ(0, vond_base64_value('='));
}

TEST(base64, decoding_limits) {
    unsigned char buffer[4];
    EXPECT_EQ(0, vond_base64_decode(buffer, 4, nullptr));
    EXPECT_EQ(0, vond_base64_decode(buffer, 4, ""));
    // A leading '=' ends decoding before any byte is produced.
    EXPECT_EQ(0, vond_base64_decode(buffer, 4, "=YWJj"));
    EXPECT_EQ(0, vond_base64_decode(buffer, 2, "YWJj")); // buffer full before the end
    EXPECT_EQ(3, vond_base64_decode(buffer, 3, "YWJj"));
    EXPECT_EQ(3, vond_base64_decode(buffer, 4, "YW*j")); // '*' reads as 0
    EXPECT_EQ('a', buffer[0]);

    vond_fixed_string out;
    // Decoding stops at the first '=', so the trailing "ZZZZ" adds nothing.
    EXPECT_EQ(1, vond_base64_decode_append(out, "YWJj=ZZZZ"));
    EXPECT_STREQ("abc", out.text());
    vond_fixed_string full;
    full.append(std::string(5998, 'x').c_str());
    EXPECT_EQ(0, vond_base64_decode_append(full, "YWJj"));
    EXPECT_EQ(5999, full.length());
}
