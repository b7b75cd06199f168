/*
 * Tests the web login token store and the session path built from it. A token is kept only when
 * all three parts are non-empty, and the name is cut as the 6000-byte case shows. The path
 * appended is "session/<public>/<digest>/<random>/<name>", where the digest is the first 12 hex
 * digits of SHA-256 over "<private>:<random>"; that is checked against the sha256sum tool.
 * TearDown clears the store after each test.
 */
#include "net/web_login_token.h"

#include <cstdio>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "runtime/fixed_string.h"

namespace {

// The first 12 hex digits of sha256sum over text.
std::string sha256sum_12(const std::string &text) {
    // The text goes through a file so sha256sum hashes exactly these bytes, with no shell quoting
    // of the content; mkstemp fills in the XXXXXX and opens the file.
    char name[] = "/tmp/qm_token_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return "";
    FILE *f = fdopen(fd, "w");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    std::string command = std::string("sha256sum ") + name;
    FILE *p = popen(command.c_str(), "r");
    char digest[65] = {};
    if (p) {
        // sha256sum prints the 64 hex digits first; a short read empties digest, so "" comes back
        // and the caller's size check fails.
        if (fread(digest, 1, 64, p) != 64) digest[0] = 0;
        pclose(p);
    }
    remove(name);
    return std::string(digest).substr(0, 12);
}

struct WebLoginToken : ::testing::Test {
    void TearDown() override { vond_web_login_token_clear(); }
};

TEST_F(WebLoginToken, StoredOnlyWhole) {
    vond_web_login_token_set("name", "public", "private");
    EXPECT_STREQ(vond_web_login_token_get_name(), "name");
    // A token with an empty part empties the store.
    vond_web_login_token_set("other", "", "private");
    EXPECT_STREQ(vond_web_login_token_get_name(), "");
    vond_fixed_string path;
    EXPECT_EQ(vond_web_login_token_build_session_path(path), 0);
    vond_web_login_token_set(std::string(6000, 'n').c_str(), "p", "q");
    EXPECT_EQ(std::string(vond_web_login_token_get_name()), std::string(5999, 'n'));
    vond_web_login_token_clear();
    EXPECT_STREQ(vond_web_login_token_get_name(), "");
    EXPECT_EQ(vond_web_login_token_build_session_path(path), 0);
    EXPECT_EQ(path.length(), 0);
}

TEST_F(WebLoginToken, SessionPathDigestMatchesSha256sum) {
    vond_web_login_token_set("Hero_1", "pub.Key-9~x", "s3cr3t private key");
    vond_fixed_string path;
    path.assign("https://example.test/");
    // The random part is given here, so the digest is fixed: SHA-256 of "s3cr3t private
    // key:0123456789av", cut to 12 hex digits.
    ASSERT_EQ(vond_web_login_token_build_session_path_with(path, "0123456789av"), 1);
    std::string digest = sha256sum_12("s3cr3t private key:0123456789av");
    ASSERT_EQ(digest.size(), 12u);
    EXPECT_EQ(std::string(path.text()),
              "https://example.test/session/pub.Key-9~x/" + digest + "/0123456789av/Hero_1");

    // With the secure source: a fresh 12-character part each time, and the
    // digest follows it; the private key never shows.
    vond_fixed_string a, b;
    ASSERT_EQ(vond_web_login_token_build_session_path(a), 1);
    ASSERT_EQ(vond_web_login_token_build_session_path(b), 1);
    std::smatch m;
    std::string text = a.text();
    // The random part takes 12 characters from 0-9 and a-v, and the digest must follow whichever
    // part was drawn.
    std::regex form("session/pub\\.Key-9~x/([0-9a-f]{12})/([0-9a-v]{12})/Hero_1");
    ASSERT_TRUE(std::regex_match(text, m, form)) << text;
    EXPECT_EQ(m[1].str(), sha256sum_12("s3cr3t private key:" + m[2].str()));
    EXPECT_NE(text, std::string(b.text()));
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
}

TEST_F(WebLoginToken, UnsafeOrCutPathsFail) {
    vond_fixed_string path;
    // Each string is tried first as the name, then as the public part: a slash, a space, a percent
    // escape, a query mark and a two-byte UTF-8 letter.
    for (const char *bad : {"a/b", "a b", "a%2e", "a?x", "\xc3\xbc"}) {
        vond_web_login_token_set(bad, "pub", "key");
        EXPECT_EQ(vond_web_login_token_build_session_path(path), 0) << bad;
        vond_web_login_token_set("name", bad, "key");
        EXPECT_EQ(vond_web_login_token_build_session_path(path), 0) << bad;
    }
    EXPECT_EQ(path.length(), 0);

    // A path that does not fit is not appended at all.
    vond_web_login_token_set("name", "pub", "key");
    // With 5970 bytes already present the whole path does not fit, so the call fails and the
    // string stays exactly as it was.
    path.assign(std::string(5970, 'x').c_str());
    EXPECT_EQ(vond_web_login_token_build_session_path(path), 0);
    EXPECT_EQ(std::string(path.text()), std::string(5970, 'x'));
}

} // namespace
