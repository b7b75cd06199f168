/*
 * Checks, builds and splits password records of the form version:length:salt:hash, where the
 * two-hex-digit length field says how many hex digits of a SHA-256 hash are kept. split_fields
 * cuts the text at each ':' and hash_with_salt hashes length field, salt and password. Each public
 * function checks version "00" and the length field before comparing or appending digits. Digests
 * and hex text are wiped with OPENSSL_cleanse, and log lines leave out the stored hash.
 */
#include "net/password_hash.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "net/sha256.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

// Field copies are cut here, as everything built in a fixed string is.
const int field_limit = 5999;

// field[i] points into the caller's text and length[i] counts its characters up to the next ':';
// colons counts every colon, even past the kept fields.
struct hash_fields {
    const char *field[4];
    int length[4];
    int colons;
};

// Splits at every ':'; only the first max_fields fields are kept.
void split_fields(const char *text, int max_fields, hash_fields &out) {
    memset(&out, 0, sizeof(out));
    int index = 0;
    out.field[0] = text;
    for (const char *p = text; *p; p++) {
        if (*p == ':') {
            out.colons++;
            index++;
            // Example: "a:b:c:d" with max_fields 3 keeps a, b and c with length 1 each while
            // colons reaches 3, so callers can spot extra fields.
            if (index < max_fields) out.field[index] = p + 1;
            continue;
        }
        if (index < max_fields) out.length[index]++;
    }
}

// A non-hex character reads as 0, so a length field like "0z" gives 0 and fails the minimum-digit
// check.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

int clipped(int length) {
    return length > field_limit ? field_limit : length;
}

// hex = SHA-256(length field ':' salt ':' password), without ever copying the
// password into a buffer of ours.
int hash_with_salt(char hex[65], const hash_fields &f, const char *password) {
    // Example: for fields "00", "20", "ab" this hashes "20:ab:" followed by the password; the salt
    // is cut to field_limit characters.
    vond_sha256_context context;
    unsigned char digest[vond_sha256_digest_bytes];
    hex[0] = 0;
    int ok = vond_sha256_init(&context) && vond_sha256_update(&context, f.field[1], f.length[1]) &&
             vond_sha256_update(&context, ":", 1) &&
             vond_sha256_update(&context, f.field[2], clipped(f.length[2])) &&
             vond_sha256_update(&context, ":", 1) &&
             vond_sha256_update(&context, password, strlen(password)) &&
             vond_sha256_final(&context, digest);
    if (ok) vond_sha256_digest_to_hex(digest, hex);
    // The digest is wiped whether or not hashing succeeded.
    OPENSSL_cleanse(digest, sizeof(digest));
    return ok;
}

// A stored record's hash is as good as the password to anyone who can speak
// the handshake: log lines show the record up to its last ':' only.
void log_record(const char *prefix, const char *full_hash) {
    // A record with no ':' shows nothing of itself; otherwise everything up to and including the
    // last ':' is shown.
    vond_fixed_string line;
    line.append(prefix);
    const char *colon = strrchr(full_hash, ':');
    for (const char *p = full_hash; colon && p <= colon; p++)
        line.append_char(*p);
    line.append("(hash withheld)'");
    library_log_message(line.text(), vond_log_error, vond_log_utilities);
}

void log_with_text(const char *prefix, const char *text, const char *suffix) {
    vond_fixed_string line;
    line.clear();
    line.append(prefix);
    line.append(text);
    line.append(suffix);
    library_log_message(line.text(), vond_log_error, vond_log_utilities);
}

} // namespace

int vond_password_regenerate_final_hash_from_h1(vond_fixed_string &out, const char *h1,
                                                const char *password) {
    static const char *const where = "Warning in vond_password_regenerate_final_hash_from_h1(), ";
    if (!h1) {
        library_log_message("Error in vond_password_regenerate_final_hash_from_h1(), NULL h1.",
                            vond_log_error, vond_log_utilities);
        return 0;
    }
    if (!password) {
        library_log_message(
            "Error in vond_password_regenerate_final_hash_from_h1(), NULL password.",
            vond_log_error, vond_log_utilities);
        return 0;
    }
    hash_fields f;
    // Three fields and exactly two colons: a salt holding ':' makes the header malformed.
    split_fields(h1, 3, f);
    vond_fixed_string prefix;
    prefix.clear();
    prefix.append(where);
    if (!h1[0] || f.colons != 2) {
        prefix.append("got malformed h1 header '");
        log_with_text(prefix.text(), h1, "'");
        return 0;
    }
    if (f.length[0] != 2 || f.length[1] != 2) {
        prefix.append("got bad version or length field in h1 header '");
        log_with_text(prefix.text(), h1, "'");
        return 0;
    }
    if (strncmp(f.field[0], "00", 2) != 0) {
        prefix.append("got bad version for h1 header '");
        log_with_text(prefix.text(), h1, "'");
        return 0;
    }
    // Example: "00:20:salt" gives 2*16 + 0 = 32 digits.
    int digits = 16 * hex_value(f.field[1][0]) + hex_value(f.field[1][1]);
    if (digits < vond_password_min_hash_digits) {
        prefix.append("got a hash length below 32 digits in h1 header '");
        log_with_text(prefix.text(), h1, "'");
        return 0;
    }
    char hex[65];
    if (!hash_with_salt(hex, f, password)) return 0;
    // A length of 64 or more keeps all 64 hex digits.
    if (digits < vond_sha256_hex_digits) hex[digits] = 0;
    // Appended to whatever out already holds.
    out.append(hex);
    OPENSSL_cleanse(hex, sizeof(hex));
    return 1;
}

int vond_check_password_hash(const char *full_hash, const char *password) {
    if (!full_hash || !full_hash[0] || !password || !password[0]) return 0;
    hash_fields f;
    // Exactly three colons are required, so neither salt nor hash may contain ':'.
    split_fields(full_hash, 4, f);
    if (f.colons != 3) {
        log_record("Warning in vond_check_password_hash(), got malformed reference input '",
                   full_hash);
        return 0;
    }
    if (f.length[0] != 2 || f.length[1] != 2) {
        log_record("Warning in vond_check_password_hash(), got bad version or length field in "
                   "reference input '",
                   full_hash);
        return 0;
    }
    if (strncmp(f.field[0], "00", 2) != 0) {
        log_record("Warning in vond_check_password_hash(), got bad version for reference input '",
                   full_hash);
        return 0;
    }
    int digits = 16 * hex_value(f.field[1][0]) + hex_value(f.field[1][1]);
    // The declared digit count must equal the stored hash's real length, so the comparison below
    // never reads past the record.
    if (digits != f.length[3]) {
        char detail[160];
        snprintf(detail, sizeof(detail),
                 "Warning in vond_check_password_hash(), declared length of %d did not match real "
                 "length of %d for reference input '",
                 digits, f.length[3]);
        log_record(detail, full_hash);
        return 0;
    }
    // A short stored hash would let nearly any password in.
    if (digits < vond_password_min_hash_digits || digits > vond_sha256_hex_digits) {
        log_record("Warning in vond_check_password_hash(), got unusable hash length in reference "
                   "input '",
                   full_hash);
        return 0;
    }
    char hex[65];
    if (!hash_with_salt(hex, f, password)) return 0;
    // Compares only the first digits characters of the computed hex with the stored hash.
    int match = CRYPTO_memcmp(hex, f.field[3], digits) == 0;
    OPENSSL_cleanse(hex, sizeof(hex));
    return match;
}

void vond_password_make_full_hash(vond_fixed_string &out, const char *salt, const char *password) {
    if (!salt) salt = "(null)";
    if (!password) password = "(null)";
    hash_fields f;
    memset(&f, 0, sizeof(f));
    // "20" is both hashed as the length field and read as 0x20 = 32 digits kept, so
    // vond_check_password_hash recomputes the same prefix for this record.
    f.field[1] = "20";
    f.length[1] = 2;
    f.field[2] = salt;
    // Counted only up to field_limit, the same cut hash_with_salt applies.
    f.length[2] = (int)strnlen(salt, field_limit);
    char hex[65];
    // On a hashing failure out is left untouched.
    if (!hash_with_salt(hex, f, password)) return;
    hex[vond_password_min_hash_digits] = 0;
    out.append("00:20:");
    out.append(salt);
    out.append(":");
    out.append(hex);
    OPENSSL_cleanse(hex, sizeof(hex));
}

namespace {

// The last ':' of a record, or NULL (logged) when the record is malformed.
const char *last_colon(const char *full_hash, const char *operation) {
    vond_fixed_string line;
    line.clear();
    line.append("Error in ");
    line.append(operation);
    if (!full_hash) {
        line.append("(), NULL full_hash.");
        library_log_message(line.text(), vond_log_error, vond_log_utilities);
        return nullptr;
    }
    const char *colon = strrchr(full_hash, ':');
    // A ':' at the very start would leave an empty header, so it counts as malformed.
    if (!colon || colon == full_hash) {
        line.append("(), malformed full_hash.");
        library_log_message(line.text(), vond_log_error, vond_log_utilities);
        return nullptr;
    }
    return colon;
}

} // namespace

int vond_password_extract_h1_header(vond_fixed_string &out, const char *full_hash) {
    const char *colon = last_colon(full_hash, "vond_password_extract_h1_header");
    if (!colon) return 0;
    for (const char *p = full_hash; p < colon; p++)
        out.append_char(*p);
    return 1;
}

int vond_password_extract_final_hash(vond_fixed_string &out, const char *full_hash) {
    const char *colon = last_colon(full_hash, "vond_password_extract_final_hash");
    if (!colon) return 0;
    // An empty final hash returns 0 without a log line.
    if (!colon[1]) return 0;
    out.append(colon + 1);
    return 1;
}

namespace {

// Null-terminated so vond_password_is_acceptable can scan it without a count.
const char *const common_passwords[] = {
    "password",  "123456",   "12345678",  "qwerty",    "abc123",    "monkey",     "letmein",
    "dragon",    "111111",   "baseball",  "iloveyou",  "trustno1",  "1234567",    "sunshine",
    "master",    "123123",   "welcome",   "shadow",    "ashley",    "football",   "jesus",
    "michael",   "ninja",    "mustang",   "password1", "123456789", "654321",     "superman",
    "qazwsx",    "1qaz2wsx", "7777777",   "121212",    "000000",    "qwertyuiop", "killer",
    "batman",    "zaq1zaq1", "hello",     "charlie",   "donald",    "princess",   "starwars",
    "whatever",  "freedom",  "passw0rd",  "login",     "admin",     "solo",       "flower",
    "hottie",    "loveme",   "666666",    "access",    "jordan",    "hunter",     "buster",
    "soccer",    "harley",   "ranger",    "thomas",    "tigger",    "robert",     "hockey",
    "daniel",    "andrew",   "pepper",    "joshua",    "maggie",    "cheese",     "summer",
    "ginger",    "matthew",  "computer",  "corvette",  "yankees",   "austin",     "taylor",
    "secret",    "merlin",   "matrix",    "silver",    "orange",    "banana",     "cookie",
    "chelsea",   "jennifer", "hannah",    "jessica",   "amanda",    "nicole",     "internet",
    "bailey",    "george",   "sparky",    "thunder",   "snoopy",    "phoenix",    "mickey",
    "butterfly", "samsung",  "purple",    "garfield",  "guitar",    "gandalf",    "wizard",
    "dungeon",   "dragons",  "quellmoor", "changeme",  "asdfgh",    "asdfghjkl",  "zxcvbnm",
    "abcdef",    "abcd1234", "1q2w3e4r",  "test",      nullptr,
};

} // namespace

int vond_password_is_acceptable(const char *password) {
    // Length is counted in bytes, and the match is exact and case-sensitive, so a list entry with
    // its case changed is accepted.
    if (!password || strlen(password) < 6) return 0;
    for (int i = 0; common_passwords[i]; i++)
        if (strcmp(password, common_passwords[i]) == 0) return 0;
    return 1;
}
