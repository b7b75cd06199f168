/*
 * Keeps one process-wide web-login token made of three fixed strings, and turns it into a session
 * path. Setting always clears first, so a rejected set leaves nothing stored, and clearing wipes
 * every buffer in full. Building a path draws twelve random characters, hashes the private key
 * together with them, and appends the pieces to the caller's string. If the result would not fit,
 * the string goes back to its earlier length. The public builder draws the random part and then
 * hands it to the variant that takes it as an argument.
 */
#include "net/web_login_token.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "net/sha256.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

// Both are counts of characters: 12 random ones, and 12 hex digits of the digest.
enum { random_part_length = 12, digest_digits = 12 };

struct web_login_token {
    vond_fixed_string name;
    vond_fixed_string public_key;
    vond_fixed_string private_key;
};
web_login_token token;

// The private key is a secret: wiped, not only shortened.
void wipe(vond_fixed_string &text) {
    // Clears the whole buffer, not only the used length, so no part of an earlier, longer text
    // survives past the terminator.
    OPENSSL_cleanse(text.buf, sizeof text.buf);
    text.len = 0;
}

// Both go into a URL path as they are.
bool is_path_safe(const char *text) {
    for (const char *c = text; *c; c++) {
        char ch = *c;
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                  (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '~' || ch == '-';
        if (!ok) return false;
    }
    return true;
}

// 12 characters 0-9, a-v; each from 5 bits of the system's secure source.
bool secure_random_part(char out[random_part_length + 1]) {
    unsigned char bytes[random_part_length];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += (size_t)n;
    }
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    for (int i = 0; i < random_part_length; i++)
        out[i] = digits[bytes[i] & 31];
    out[random_part_length] = 0;
    return true;
}

} // namespace

void vond_web_login_token_clear() {
    wipe(token.name);
    wipe(token.public_key);
    wipe(token.private_key);
}

void vond_web_login_token_set(const char *name, const char *public_key, const char *private_key) {
    vond_web_login_token_clear();
    // Because the store is cleared first, a call with any missing or empty text leaves no token at
    // all, never a mix of old and new texts.
    if (!name || !*name || !public_key || !*public_key || !private_key || !*private_key) return;
    token.name.assign(name);
    token.public_key.assign(public_key);
    token.private_key.assign(private_key);
}

const char *vond_web_login_token_get_name() {
    return token.name.text();
}

int vond_web_login_token_build_session_path_with(vond_fixed_string &out, const char *random_part) {
    if (!token.name.length() || !token.public_key.length() || !token.private_key.length()) return 0;
    if (!random_part || strlen(random_part) != random_part_length) return 0;
    if (!is_path_safe(token.name.text()) || !is_path_safe(token.public_key.text())) {
        library_log_message("Error in vond_web_login_token_build_session_path(), token name or "
                            "public key holds characters that cannot go into a URL path.",
                            vond_log_error, vond_log_sockets);
        return 0;
    }
    // An output already cut cannot take the path whole.
    int32_t before = out.length();
    if (before >= vond_fixed_string::capacity - 1) return 0;

    vond_fixed_string secret;
    secret.assign(token.private_key.text());
    secret.append(":");
    secret.append(random_part);
    vond_fixed_string digest;
    // A secret at capacity may have been cut short, and the digest of a cut key would be wrong, so
    // that case fails before hashing.
    int hashed = secret.length() < vond_fixed_string::capacity &&
                 vond_sha256_hex_append(digest, secret.text(), digest_digits) &&
                 digest.length() == digest_digits;
    // The key copy is wiped whether or not hashing worked.
    wipe(secret);
    if (!hashed) return 0;

    out.append("session/");
    out.append(token.public_key.text());
    out.append("/");
    out.append(digest.text());
    out.append("/");
    out.append(random_part);
    out.append("/");
    out.append(token.name.text());
    if (out.length() >= vond_fixed_string::capacity) {
        // A cut path would name another session: take it back whole.
        out.len = before;
        out.buf[before] = 0;
        return 0;
    }
    return 1;
}

int vond_web_login_token_build_session_path(vond_fixed_string &out) {
    if (!token.name.length() || !token.public_key.length() || !token.private_key.length()) return 0;
    char random_part[random_part_length + 1];
    if (!secure_random_part(random_part)) {
        library_log_message("Error in vond_web_login_token_build_session_path(), no secure random "
                            "bytes.",
                            vond_log_error, vond_log_sockets);
        return 0;
    }
    return vond_web_login_token_build_session_path_with(out, random_part);
}
