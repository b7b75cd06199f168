/*
 * Converts UTF-8 text to plain ASCII one code point at a time. utf8_decode reads a code point
 * leniently. convert_code maps it to one character, to a transliteration text from the sorted
 * range table, or to nothing. The two front ends append the result to a fixed string or copy it
 * into a bounded buffer.
 */
#include "runtime/utf8_to_ascii.h"

#include "runtime/fixed_string.h"
#include "runtime/utf8_transliteration_table.h"

namespace {

inline bool is_continuation(unsigned char c) {
    return c >= 0x80 && c <= 0xBF;
}

// Up to extra continuation bytes after the lead; a non-continuation byte
// (the NUL included) ends the sequence early and is not consumed.
const char *decode_multi(const unsigned char *p, uint32_t code, int extra, uint32_t *code_out) {
    ++p;
    for (int i = 0; i < extra && is_continuation(*p); ++i, ++p)
        code = (code << 6) | (*p & 0x3F);
    *code_out = code;
    return reinterpret_cast<const char *>(p);
}

// A decoded code other than 0 becomes either one character (*single, result
// NULL), a transliteration text, or nothing (both NULL / 0).
const char *convert_code(uint32_t code, char *single) {
    *single = 0;
    if (code >= 32 && code <= 126) {
        *single = static_cast<char>(code);
        return nullptr;
    }
    // Other control codes and 127 are dropped, except the listed ones, which are kept or mapped to
    // punctuation.
    if (code < 32 || code == 127) {
        switch (code) {
        case '\t':
        case '\n':
        case '\r':
            *single = static_cast<char>(code);
            break;
        case 17:
            *single = '-';
            break;
        case 18:
        case 19:
            *single = '"';
            break;
        case 20:
        case 21:
            *single = '\'';
            break;
        default:
            break;
        }
        return nullptr;
    }
    const char *t = unicode_to_ascii(code);
    if (t) return t;
    *single = '.';
    return nullptr;
}

} // namespace

const char *utf8_decode(const char *text, uint32_t *code_out) {
    uint32_t scratch;
    if (!code_out) code_out = &scratch;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    unsigned char b = *p;
    if (b == 0) {
        *code_out = 0;
        return nullptr;
    }
    if (b < 0x80) {
        *code_out = b;
        return text + 1;
    }
    // A stray continuation byte is taken alone, keeping its low six bits.
    if (b <= 0xBF) {
        *code_out = b & 0x3F;
        return text + 1;
    }
    // A two-byte lead without its continuation gives its own five bits and consumes only itself.
    if (b <= 0xDF) {
        if (is_continuation(p[1])) {
            *code_out = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            return text + 2;
        }
        *code_out = b & 0x1F;
        return text + 1;
    }
    if (b <= 0xEF) return decode_multi(p, b & 0x0F, 2, code_out);
    if (b <= 0xF7) return decode_multi(p, b & 0x07, 3, code_out);
    *code_out = '.';
    return text + 1;
}

const char *unicode_to_ascii(uint32_t code) {
    int lo = 0;
    int hi =
        static_cast<int>(sizeof utf8_transliteration_table / sizeof *utf8_transliteration_table) -
        1;
    // Binary search over ranges [first, last]; it needs the table sorted in ascending order with
    // no overlapping ranges.
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        const utf8_transliteration &e = utf8_transliteration_table[mid];
        if (code < e.first)
            hi = mid - 1;
        else if (code > e.last)
            lo = mid + 1;
        else
            return e.text;
    }
    return nullptr;
}

void utf8_to_ascii(const char *text, vond_fixed_string &out) {
    if (!text) return;
    uint32_t code;
    // A decoded 0 ends the loop like the NUL does, including a truncated sequence whose bits are
    // all zero.
    for (const char *p = utf8_decode(text, &code); p && code != 0; p = utf8_decode(p, &code)) {
        char single;
        const char *t = convert_code(code, &single);
        if (t)
            out.append(t);
        else if (single)
            out.append_char(single);
    }
}

int utf8_to_ascii_buffer(const char *text, char *buffer, int size) {
    if (!buffer || size < 1) return 0;
    int n = 0;
    uint32_t code;
    const char *p = text ? utf8_decode(text, &code) : nullptr;
    for (; p && code != 0 && n < size - 1; p = utf8_decode(p, &code)) {
        char single;
        const char *t = convert_code(code, &single);
        if (!t) {
            if (single) buffer[n++] = single;
            continue;
        }
        // A transliteration text can be cut partway once the buffer fills.
        while (*t && n < size - 1)
            buffer[n++] = *t++;
    }
    // n never passes size - 1, so the terminator fits; the count returned leaves it out.
    buffer[n] = 0;
    return n;
}
