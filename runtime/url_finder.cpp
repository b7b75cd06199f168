#include "runtime/url_finder.h"

#include "runtime/fixed_string.h"

#include <cstring>

namespace {

// Rejects space, control and non-ASCII bytes, as well as '!' and '"', which lie below 0x23.
bool is_url_char(unsigned char c) {
    if (c < 0x23 || c > 0x7E) return false;
    return c != '\'' && c != '*' && c != '<' && c != '>' && c != '`';
}

// Length of the scheme that begins at text (within n bytes), or 0.
int scheme_length(const char *text, int n) {
    static const char *const schemes[] = {"http://", "https://", "ftp://"};
    for (const char *s : schemes) {
        int len = static_cast<int>(std::strlen(s));
        if (len <= n && std::memcmp(text, s, len) == 0) return len;
    }
    return 0;
}

bool is_digit_1_9(char c) {
    return c >= '1' && c <= '9';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

// A ':' followed by a digit 1-9, further digits, then the end or a '/'.
bool is_port_then_end(const char *p, const char *end) {
    if (p >= end || *p != ':') return false;
    ++p;
    if (p >= end || !is_digit_1_9(*p)) return false;
    while (p < end && is_digit(*p))
        ++p;
    return p == end || *p == '/';
}

// Text without a scheme counts only when it looks like a host name.
bool is_host_like(const char *text, int n) {
    if (n <= 0) return false;
    const char *end = text + n;
    for (const char *p = text; p < end; ++p) {
        // A ':' must begin a port (a digit 1-9 next), and ".." never occurs in a host, so either
        // one rejects the text.
        if (*p == ':' && (p + 1 >= end || !is_digit_1_9(p[1]))) return false;
        if (*p == '.' && p + 1 < end && p[1] == '.') return false;
    }
    for (const char *p = text; p < end; ++p) {
        if (*p != '.') continue;
        const char *q = p + 1;
        while (q < end && is_lower(*q))
            ++q;
        long letters = q - (p + 1);
        if (letters < 2 || letters > 4) continue;
        // A dot followed by 2-4 lowercase letters that end the text, start a path or start a port
        // counts: "example.com/x" passes at ".com", while "a.b" fails.
        if (q == end || *q == '/' || is_port_then_end(q, end)) return true;
    }
    return false;
}

bool is_leading_trim(char c) {
    // The c != 0 test is needed because strchr also finds the terminating NUL.
    return std::strchr("(),.?[]{}", c) != nullptr && c != 0;
}
bool is_trailing_trim(char c) {
    return c == ',' || c == '.' || c == '?';
}

// Cuts the candidate [start, end] before the first closer that has no opener.
int balance_brackets(const char *line, int start, int end) {
    int scan = start;
    for (int i = start; i <= end; ++i) {
        if (line[i] != '/') continue;
        bool first_of_scheme_slashes =
            i > start && line[i - 1] == ':' && i < end && line[i + 1] == '/';
        if (first_of_scheme_slashes) continue;
        scan = i == end ? i : i + 1;
        break;
    }
    int round = 0, square = 0, curly = 0;
    for (int i = scan; i <= end; ++i) {
        int *counter = nullptr;
        switch (line[i]) {
        case '(':
            ++round;
            break;
        case '[':
            ++square;
            break;
        case '{':
            ++curly;
            break;
        case ')':
            counter = &round;
            break;
        case ']':
            counter = &square;
            break;
        case '}':
            counter = &curly;
            break;
        default:
            break;
        }
        if (!counter) continue;
        if (*counter == 0) return i == start ? start : i - 1;
        --*counter;
    }
    return end;
}

} // namespace

int find_url_at_column(vond_fixed_string &out, const char *line, int column, int *start_out,
                       int *end_out) {
    if (!line || column < 0) return 0;
    const int len = static_cast<int>(strnlen(line, static_cast<size_t>(column) + 1));
    if (column >= len || !is_url_char(static_cast<unsigned char>(line[column]))) return 0;

    int start = column;
    while (!scheme_length(line + start, static_cast<int>(strnlen(line + start, 8))) && start > 0 &&
           is_url_char(static_cast<unsigned char>(line[start - 1])))
        --start;

    int end = column;
    while (is_url_char(static_cast<unsigned char>(line[end + 1])))
        ++end;

    while (start < end && is_leading_trim(line[start]))
        ++start;
    while (end > start && is_trailing_trim(line[end]))
        --end;

    end = balance_brackets(line, start, end);
    if (column < start || column > end) return 0;

    const int n = end - start + 1;
    const bool has_scheme = scheme_length(line + start, n) > 0;
    // Without a scheme, an '@' marks a mail address, which is refused.
    if (!has_scheme && std::memchr(line + start, '@', n)) return 0;

    int dots = 0;
    for (int i = start; i <= end; ++i) {
        out.append_char(line[i]);
        if (line[i] == '.') ++dots;
    }
    if (dots == 0) return 0;

    bool accepted = has_scheme || (n >= 4 && std::memcmp(line + start, "www.", 4) == 0) ||
                    is_host_like(line + start, n);
    if (!accepted) return 0;
    if (start_out) *start_out = start;
    if (end_out) *end_out = end;
    return 1;
}
