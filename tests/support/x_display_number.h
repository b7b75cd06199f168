// Reads what "Xvfb -displayfd" writes: the display number and a newline.
// Xvfb writes them in two calls and dies when the second one finds the pipe
// closed, so read up to the newline before closing. The byte count, or <= 0.
#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

inline ssize_t read_display_number(int fd, char *number, size_t size) {
    size_t used = 0;
    while (used + 1 < size) {
        ssize_t n = read(fd, number + used, size - 1 - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
        if (number[used - 1] == '\n') break;
    }
    number[used] = 0;
    return static_cast<ssize_t>(used);
}
