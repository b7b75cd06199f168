#include "net/password_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "net/sha256.h"
#include "runtime/fixed_string.h"
#include "tests/net/tls_test_peer.h"

namespace {

std::string sha_hex(const std::string &text) {
    char out[65];
    vond_sha256_hex(out, text.c_str());
    return out;
}

// Runs the h1 rule on a fresh output that starts with a marker, so that a
// rejection can be seen to append nothing.
std::string from_h1(const char *h1, const char *password, int expected_result) {
    vond_fixed_string out;
    out.clear();
    out.append("#");
    EXPECT_EQ(expected_result, vond_password_regenerate_final_hash_from_h1(out, h1, password))
        << (h1 ? h1 : "(null h1)");
    return std::string(out.text()).substr(1);
}

TEST(PasswordHash, H1HeaderKeepsTheDeclaredNumberOfDigits) {
    EXPECT_EQ(sha_hex("20:pepper:hunter22").substr(0, 32), from_h1("00:20:pepper", "hunter22", 1));
    EXPECT_EQ(sha_hex("28:s:pw").substr(0, 40), from_h1("00:28:s", "pw", 1));
    // Above 64 keeps all 64; capital hex digits count as well.
    EXPECT_EQ(sha_hex("FF:s:pw"), from_h1("00:FF:s", "pw", 1));
    EXPECT_EQ(sha_hex("4A:s:pw"), from_h1("00:4A:s", "pw", 1));
    // An empty salt is fine: two colons in a row.
    EXPECT_EQ(sha_hex("20::pw").substr(0, 32), from_h1("00:20:", "pw", 1));
}

TEST(PasswordHash, BadH1HeadersAreRefusedAndAppendNothing) {
    const char *bad[] = {
        "",          // malformed
        "00:20",     // one colon
        "00:20:s:x", // three colons
        "01:20:s",   // bad version
        "0:20:s",    // short version field
        "00:200:s",  // long length field
        "00:00:s",   // an empty final hash would let anyone in
        "00:1f:s",   // 31 digits: too short to be a secret
        "00:g0:s",   // a non-hex digit counts as 0
    };
    for (const char *h1 : bad)
        EXPECT_EQ("", from_h1(h1, "pw", 0));
    EXPECT_EQ("", from_h1(nullptr, "pw", 0));
    EXPECT_EQ("", from_h1("00:20:s", nullptr, 0));
}

TEST(PasswordHash, RecordWriterAndCheckAgree) {
    vond_fixed_string record;
    record.clear();
    vond_password_make_full_hash(record, "NaCl", "correct horse");
    std::string text = record.text();
    EXPECT_EQ("00:20:NaCl:" + sha_hex("20:NaCl:correct horse").substr(0, 32), text);
    EXPECT_EQ(1, vond_check_password_hash(text.c_str(), "correct horse"));
    EXPECT_EQ(0, vond_check_password_hash(text.c_str(), "correct horsE"));
    EXPECT_EQ(0, vond_check_password_hash(text.c_str(), ""));
    EXPECT_EQ(0, vond_check_password_hash(text.c_str(), nullptr));
    EXPECT_EQ(0, vond_check_password_hash("", "correct horse"));
    EXPECT_EQ(0, vond_check_password_hash(nullptr, "correct horse"));

    // The record's h1 header regenerates the same final hash.
    vond_fixed_string h1, final_hash, again;
    h1.clear();
    final_hash.clear();
    again.clear();
    ASSERT_EQ(1, vond_password_extract_h1_header(h1, text.c_str()));
    EXPECT_STREQ("00:20:NaCl", h1.text());
    ASSERT_EQ(1, vond_password_extract_final_hash(final_hash, text.c_str()));
    ASSERT_EQ(1, vond_password_regenerate_final_hash_from_h1(again, h1.text(), "correct horse"));
    EXPECT_STREQ(final_hash.text(), again.text());
}

TEST(PasswordHash, MalformedRecordsNeverMatch) {
    const std::string good = sha_hex("20:s:pw").substr(0, 32);
    const std::string records[] = {
        "00:20:s",                       // two colons
        "00:20:s:" + good + ":x",        // four colons
        "01:20:s:" + good,               // bad version
        "00:2:s:" + good,                // short length field
        "00:20:s:" + good.substr(0, 31), // declared 32, real 31
        "00:00:s:",                      // empty hash: must not let anyone in
        "00:10:s:" + good.substr(0, 16), // short hash
    };
    for (const auto &r : records)
        EXPECT_EQ(0, vond_check_password_hash(r.c_str(), "pw")) << r;
    EXPECT_EQ(1, vond_check_password_hash(("00:20:s:" + good).c_str(), "pw"));
}

TEST(PasswordHash, RejectedRecordsKeepTheirHashOutOfTheLog) {
    test_log_capture log;
    const std::string hash = sha_hex("20:s:pw").substr(0, 31);
    EXPECT_EQ(0, vond_check_password_hash(("00:20:s:" + hash).c_str(), "pw"));
    EXPECT_EQ(0, vond_check_password_hash(("01:20:s:" + hash).c_str(), "pw"));
    std::string text = log.text();
    EXPECT_NE(std::string::npos,
              text.find("declared length of 32 did not match real length of 31 for "
                        "reference input '00:20:s:(hash withheld)'"))
        << text;
    EXPECT_NE(std::string::npos, text.find("got bad version for reference input '01:20:s:"))
        << text;
    EXPECT_EQ(std::string::npos, text.find(hash)) << text;
}

TEST(PasswordHash, RecordSplitters) {
    struct {
        const char *record;
        int header_ok;
        const char *header;
        int hash_ok;
        const char *hash;
    } cases[] = {
        {"00:20:s:abcd", 1, "00:20:s", 1, "abcd"},
        {"a:b", 1, "a", 1, "b"},
        {"00:20:s:", 1, "00:20:s", 0, ""},
        {":abc", 0, "", 0, ""},
        {"no colon", 0, "", 0, ""},
        {nullptr, 0, "", 0, ""},
    };
    for (const auto &c : cases) {
        vond_fixed_string header, hash;
        header.clear();
        hash.clear();
        EXPECT_EQ(c.header_ok, vond_password_extract_h1_header(header, c.record));
        EXPECT_STREQ(c.header, header.text());
        EXPECT_EQ(c.hash_ok, vond_password_extract_final_hash(hash, c.record));
        EXPECT_STREQ(c.hash, hash.text());
    }
}

TEST(PasswordHash, WeakPasswords) {
    EXPECT_EQ(0, vond_password_is_acceptable(nullptr));
    EXPECT_EQ(0, vond_password_is_acceptable("x7#Qz")); // any 5 characters
    EXPECT_EQ(0, vond_password_is_acceptable("password"));
    EXPECT_EQ(0, vond_password_is_acceptable("qwertyuiop"));
    EXPECT_EQ(1, vond_password_is_acceptable("Password")); // the list is case-sensitive
    EXPECT_EQ(1, vond_password_is_acceptable("x7#Qz9"));
}

} // namespace
