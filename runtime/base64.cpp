/*
 * Encodes bytes into a fixed string with OpenSSL's EVP_EncodeBlock, one chunk at a time, and
 * decodes text with a local six-bit accumulator that two decoders share: one writes into a
 * caller's buffer, the other appends to a fixed string. Both encoders and the appending decoder
 * return 0 once the string has reached full_length characters.
 */
#include "runtime/base64.h"

#include "runtime/fixed_string.h"

#include <openssl/evp.h>

namespace {

const int full_length = 5999; // a fixed string's capacity in characters

// Feeds each decoded byte of text to emit; stops at '=' or the end, or when
// emit returns false. Characters outside the alphabet count as 0.
template <typename Emit> void decode_bytes(const char *text, Emit emit) {
    // bits collects six bits per character, and only its low bit_count bits are still pending; &
    // 0xFF drops the older ones. Example, "TWFu": 'T' (19) then 'W' (22) give bits 1238 and
    // bit_count 12; 4 remain, and (1238 >> 4) & 0xFF is 77, 'M'.
    unsigned bits = 0;
    int bit_count = 0;
    for (const char *p = text; *p && *p != '='; ++p) {
        bits = (bits << 6) | static_cast<unsigned>(vond_base64_value(*p));
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            if (!emit(static_cast<unsigned char>((bits >> bit_count) & 0xFF))) return;
        }
    }
}

} // namespace

int vond_base64_encode(vond_fixed_string &out, const void *bytes, int length) {
    if (!bytes) return 0;
    const unsigned char *in = static_cast<const unsigned char *>(bytes);
    // Whole groups of three per chunk, so chunks join without fill characters.
    const int chunk = 3 * 256;
    // EVP_EncodeBlock writes 4 characters for every 3 input bytes, then a NUL, so 4 * 256 + 1
    // holds one whole chunk.
    unsigned char encoded[4 * 256 + 1];
    // The loop also stops as soon as out is full, so a long input is not encoded past that point.
    for (int done = 0; done < length && out.length() < full_length; done += chunk) {
        int n = length - done < chunk ? length - done : chunk;
        // m does not count the NUL. Only a short last chunk gets '=' fill.
        int m = EVP_EncodeBlock(encoded, in + done, n);
        for (int i = 0; i < m && out.length() < full_length; ++i)
            out.append_char(static_cast<char>(encoded[i]));
    }
    return out.length() < full_length ? 1 : 0;
}

int vond_base64_encode_string(vond_fixed_string &out, const char *text) {
    if (!text) return 0;
    int n = 0;
    while (text[n])
        ++n;
    return vond_base64_encode(out, text, n);
}

char vond_base64_char(int value) {
    if (value >= 0 && value <= 25) return static_cast<char>('A' + value);
    if (value >= 26 && value <= 51) return static_cast<char>('a' + value - 26);
    if (value >= 52 && value <= 61) return static_cast<char>('0' + value - 52);
    if (value == 62) return '+';
    if (value == 63) return '/';
    return '=';
}

int vond_base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

int vond_base64_decode(void *buffer, int size, const char *text) {
    if (!buffer || !text || !*text || *text == '=') return 0;
    unsigned char *out = static_cast<unsigned char *>(buffer);
    int count = 0;
    bool full = false;
    // Decoding stops at the first byte that would not fit and sets full, so the result is 0 rather
    // than a cut-short count; a text that decodes to exactly size bytes still succeeds.
    decode_bytes(text, [&](unsigned char b) {
        if (count >= size) {
            full = true;
            return false;
        }
        out[count++] = b;
        return true;
    });
    return full ? 0 : count;
}

int vond_base64_decode_append(vond_fixed_string &out, const char *text) {
    if (text) {
        decode_bytes(text, [&](unsigned char b) {
            out.append_char(static_cast<char>(b));
            return true;
        });
    }
    return out.length() < full_length ? 1 : 0;
}
