/*
 * Maps each byte of 8-bit text to exactly one toolkit character, so the result is always length
 * characters long.
 */
#include "display/toolkit_text.h"

#include <cstring>

wxString wx_string_from_8bit(const char *text, int length) {
    wxString out;
    if (!text) return out;
    if (length < 0) length = int(strlen(text));
    out.reserve(size_t(length));
    for (int i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c < 128 ? wxUniChar(c) : wxUniChar('.');
    }
    return out;
}
