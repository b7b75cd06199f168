/*
 * Wraps OpenSSL's EVP SHA-256 digest in a caller-owned context whose failed flag makes every later
 * step refuse once one step has failed, so a bad digest is never handed out as good. A hash runs
 * init, any number of updates, then final; the hex helpers run that sequence over one C string and
 * render the 32 bytes as 64 lower-case digits.
 */
#include "net/sha256.h"

#include <openssl/evp.h>

#include <cstring>

#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

vond_sha256_context::~vond_sha256_context() {
    EVP_MD_CTX_free(digest);
}

int vond_sha256_init(vond_sha256_context *context) {
    context->failed = 0;
    // A context that is initialised again keeps its EVP state and only resets it, so allocation
    // happens once per context; failed is cleared first so an earlier hash's failure does not
    // carry over.
    if (!context->digest) context->digest = EVP_MD_CTX_new();
    if (!context->digest || EVP_DigestInit_ex(context->digest, EVP_sha256(), nullptr) != 1) {
        library_log_message("Error in vond_sha256_init(), digest setup failed.", vond_log_error,
                            vond_log_utilities);
        context->failed = 1;
        return 0;
    }
    return 1;
}

int vond_sha256_update(vond_sha256_context *context, const void *bytes, size_t length) {
    // Reports the context's state without touching the digest, so an empty update after a failure
    // still returns 0.
    if (length == 0) return !context->failed;
    if (context->failed || !context->digest) {
        context->failed = 1;
        return 0;
    }
    if (EVP_DigestUpdate(context->digest, bytes, length) != 1) {
        library_log_message("Error in vond_sha256_update(), digest update failed.", vond_log_error,
                            vond_log_utilities);
        context->failed = 1;
        return 0;
    }
    return 1;
}

int vond_sha256_final(vond_sha256_context *context, unsigned char out[vond_sha256_digest_bytes]) {
    unsigned int size = 0;
    if (context->failed || !context->digest ||
        EVP_DigestFinal_ex(context->digest, out, &size) != 1 || size != vond_sha256_digest_bytes) {
        library_log_message("Error in vond_sha256_final(), digest failed.", vond_log_error,
                            vond_log_utilities);
        context->failed = 1;
        return 0;
    }
    return 1;
}

void vond_sha256_digest_to_hex(const unsigned char digest[vond_sha256_digest_bytes], char out[65]) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < vond_sha256_digest_bytes; i++) {
        // Byte 0x3c gives digits[3] and then digits[12], the text "3c".
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 15];
    }
    out[vond_sha256_hex_digits] = 0;
}

int vond_sha256_hex(char out[65], const char *text) {
    // Cleared first, so each failing return below leaves out empty rather than partial.
    out[0] = 0;
    unsigned char digest[vond_sha256_digest_bytes];
    vond_sha256_context context;
    if (!vond_sha256_init(&context)) return 0;
    if (text && !vond_sha256_update(&context, text, strlen(text))) return 0;
    if (!vond_sha256_final(&context, digest)) return 0;
    vond_sha256_digest_to_hex(digest, out);
    return 1;
}

int vond_sha256_hex_append(vond_fixed_string &out, const char *text, int n) {
    char hex[65];
    if (!vond_sha256_hex(hex, text)) return 0;
    if (n <= 0) return 1;
    // With n = 8 the text is cut to its first 8 digits; for n of 64 or more, all 64 are kept.
    if (n < vond_sha256_hex_digits) hex[n] = 0;
    out.append(hex);
    return 1;
}
