/*
 * Tests the SHA-256 helpers against fixed known digests. It covers the one-shot hex function, the
 * init, update and final context fed in pieces of several sizes, reuse of a context after a new
 * init, and the appending hex form that takes a digit count. hex_of and hex_of_pieces both give 64
 * lower-case hex digits, so comparing them shows that how the input is split never changes the
 * digest.
 */
#include "net/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/fixed_string.h"

namespace {

std::string hex_of(const std::string &text) {
    // 64 hex digits plus the terminator.
    char out[65];
    EXPECT_EQ(1, vond_sha256_hex(out, text.c_str()));
    return out;
}

std::string hex_of_pieces(const std::string &text, size_t piece) {
    vond_sha256_context context;
    EXPECT_EQ(1, vond_sha256_init(&context));
    // Feeds piece-sized chunks with a shorter last one: 65 bytes in pieces of 64 go as 64 and then
    // 1; empty text makes no update call at all.
    for (size_t at = 0; at < text.size(); at += piece)
        EXPECT_EQ(
            1, vond_sha256_update(&context, text.data() + at, std::min(piece, text.size() - at)));
    unsigned char digest[32];
    EXPECT_EQ(1, vond_sha256_final(&context, digest));
    char out[65];
    vond_sha256_digest_to_hex(digest, out);
    return out;
}

TEST(Sha256, PublishedVectorsInLowerCaseHex) {
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", hex_of(""));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", hex_of("abc"));
    EXPECT_EQ("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
              hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
    EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
              hex_of(std::string(1000000, 'a')));
}

TEST(Sha256, UpdatesSplitAnywhereGiveTheSameDigest) {
    // Lengths around 55, 56, 63, 64, 65 and 128 place the message end on both sides of a 64-byte
    // block, and of the point where padding needs an extra block.
    for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 127u, 128u, 1000u}) {
        std::string text;
        for (size_t i = 0; i < length; i++)
            text += (char)('a' + i % 26);
        std::string whole = hex_of(text);
        for (size_t piece : {1u, 63u, 64u, 65u})
            EXPECT_EQ(whole, hex_of_pieces(text, piece))
                << "length " << length << " piece " << piece;
    }
}

TEST(Sha256, ContextCanBeReusedAfterInit) {
    vond_sha256_context context;
    unsigned char digest[32];
    char out[65];
    ASSERT_EQ(1, vond_sha256_init(&context));
    vond_sha256_update(&context, "junk", 4);
    // The second init discards "junk": the digest equals that of "abc" alone.
    ASSERT_EQ(1, vond_sha256_init(&context));
    vond_sha256_update(&context, "abc", 3);
    ASSERT_EQ(1, vond_sha256_final(&context, digest));
    vond_sha256_digest_to_hex(digest, out);
    EXPECT_STREQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", out);
}

TEST(Sha256, HexAppendTakesTheFirstNDigits) {
    const std::string full = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct {
        int n;
        std::string expected;
    } cases[] = {{-5, ""},   {0, ""},    {1, "b"},    {12, full.substr(0, 12)},
                 {64, full}, {65, full}, {1000, full}};
    for (const auto &c : cases) {
        vond_fixed_string out;
        out.clear();
        out.append("x=");
        EXPECT_EQ(1, vond_sha256_hex_append(out, "abc", c.n));
        EXPECT_EQ("x=" + c.expected, out.text()) << "n " << c.n;
    }
}

} // namespace
