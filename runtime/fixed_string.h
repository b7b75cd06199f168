// vond_fixed_string: a 6000-byte text buffer that never allocates and never
// overruns. What does not fit is cut off silently: the text keeps its first
// 5999 characters and length() becomes 6000, the mark of a cut text.
#pragma once

#include <cstdint>

class vond_fixed_string {
  public:
    static const int32_t capacity = 6000;

    // Starts empty, so a forgotten clear() cannot expose stack garbage.
    vond_fixed_string() : len(0) { buf[0] = 0; }

    void clear() {
        len = 0;
        buf[0] = 0;
    }
    void assign(const char *text) {
        clear();
        append(text);
    }
    // Appends text ("(null)" for NULL). Once cut, further appends do nothing.
    void append(const char *text) {
        if (len >= capacity) {
            if (len == capacity) buf[capacity - 1] = 0;
            return;
        }
        if (!text) text = "(null)";
        int32_t at = len;
        while (at < capacity) {
            char c = *text++;
            buf[at] = c;
            if (!c) {
                len = at;
                return;
            }
            at++;
        }
        len = capacity;
        buf[capacity - 1] = 0;
    }
    // Stores c only while at most 5998 characters are held; never marks a cut.
    void append_char(char c) {
        if (len < 0 || len > capacity - 2) return;
        buf[len++] = c;
        buf[len] = 0;
    }
    const char *text() const { return buf; }
    int32_t length() const { return len; }

    char buf[capacity];
    int32_t len;
};
