// vond_wildcard_match: pattern matching with captures for line hooks.
#include "display/main_display.h"

#include "runtime/fixed_string.h"

#include <cstring>

namespace {

// Appends text[0..n) to capture, within the fixed string's limits.
void append_run(vond_fixed_string *capture, const char *text, size_t n) {
    if (!capture) return;
    char piece[vond_fixed_string::capacity];
    if (n > sizeof(piece) - 1) n = sizeof(piece) - 1;
    memcpy(piece, text, n);
    piece[n] = 0;
    capture->append(piece);
}

} // namespace

int vond_wildcard_match(const char *pattern, const char *text, vond_fixed_string *capture1,
                        vond_fixed_string *capture2, vond_fixed_string *capture3,
                        vond_fixed_string *capture4) {
    if (!pattern || !text) return 0;
    vond_fixed_string *captures[4] = {capture1, capture2, capture3, capture4};
    int next_capture = 0;
    const char *p = pattern, *t = text;
    while (*p) {
        if (*p != '*') {
            if (*t != *p) return 0;
            ++p;
            ++t;
            continue;
        }
        ++p;
        vond_fixed_string *current = next_capture < 4 ? captures[next_capture] : nullptr;
        if (!*p) {
            // A final '*': the rest of the line replaces the current capture.
            const char *end = strchr(t, '\n');
            size_t n = end ? static_cast<size_t>(end - t) : strlen(t);
            if (current) {
                current->clear();
                append_run(current, t, n);
            }
            return 1;
        }
        // The literal stretch up to the next '*' (or the end) must follow.
        const char *star = strchr(p, '*');
        size_t literal = star ? static_cast<size_t>(star - p) : strlen(p);
        const char *found = nullptr;
        for (const char *s = t; *s; ++s) {
            if (strncmp(s, p, literal) == 0) {
                // Without a later '*' the stretch must end the text.
                if (!star && s[literal] != 0) continue;
                found = s;
                break;
            }
        }
        if (!found) return 0;
        append_run(current, t, static_cast<size_t>(found - t));
        ++next_capture;
        t = found + literal;
        p += literal;
    }
    return *t == 0;
}
