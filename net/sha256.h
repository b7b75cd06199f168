// SHA-256 (FIPS 180-4) through OpenSSL's EVP digests, and its text form of 64
// lower-case hex digits that the packet handshake and the web login build their
// proofs from. Every call returns 1 on success and 0 (after a log line) when
// the digest library failed; a failed hex text is left empty, never partial.
#pragma once

#include <cstddef>

typedef struct evp_md_ctx_st EVP_MD_CTX;
class vond_fixed_string;

enum { vond_sha256_digest_bytes = 32, vond_sha256_hex_digits = 64 };

// Owned by the caller, normally on the stack; frees its digest state when it
// goes out of scope.
class vond_sha256_context {
  public:
    vond_sha256_context() = default;
    ~vond_sha256_context();
    vond_sha256_context(const vond_sha256_context &) = delete;
    vond_sha256_context &operator=(const vond_sha256_context &) = delete;

    EVP_MD_CTX *digest = nullptr;
    // Set when a step failed; final then refuses to produce a digest.
    int failed = 0;
};

int vond_sha256_init(vond_sha256_context *context);
// Length 0 does nothing.
int vond_sha256_update(vond_sha256_context *context, const void *bytes, size_t length);
int vond_sha256_final(vond_sha256_context *context, unsigned char out[vond_sha256_digest_bytes]);

// High nibble first, digits 0-9 a-f, NUL at out[64].
void vond_sha256_digest_to_hex(const unsigned char digest[vond_sha256_digest_bytes], char out[65]);
// The digest of text's bytes (without the NUL) as hex; NULL hashes nothing.
int vond_sha256_hex(char out[65], const char *text);
// Appends the first n hex digits of text's digest: none for n <= 0, all 64 for
// n above 64.
int vond_sha256_hex_append(vond_fixed_string &out, const char *text, int n);
