// Opening a file the program reads from its own folders. The open never
// blocks and never reads from anything but a regular file: a FIFO, device,
// socket or directory is refused before a byte is read, a symbolic link is
// not followed unless the caller needs one, and a file larger than the
// caller's bound is refused. Every refusal but a missing file is logged with
// its reason (bits 2, category 1) unless the caller asks for quiet.
#pragma once

#include <cstdint>
#include <cstdio>

enum vond_regular_file_failure {
    vond_regular_file_opened = 0,
    vond_regular_file_missing,     // no such file
    vond_regular_file_link,        // a symbolic link, not followed
    vond_regular_file_not_regular, // a FIFO, device, socket or directory
    vond_regular_file_too_large,   // more than the bound
    vond_regular_file_unreadable,  // any other failure (permissions, ...)
};

enum {
    vond_regular_file_follow_links = 1,
    vond_regular_file_quiet = 2, // log nothing
};

// A blocking, close-on-exec descriptor open for reading, or -1 with the
// reason in *failure (if given).
[[nodiscard]] int vond_open_regular_file(const char *path, int64_t max_size, int flags,
                                         vond_regular_file_failure *failure);

// The same as a stdio stream; NULL with the reason in *failure (if given).
[[nodiscard]] FILE *vond_fopen_regular_file(const char *path, int64_t max_size, int flags,
                                            vond_regular_file_failure *failure);

// "missing", "a symbolic link", "not a regular file", "too large" or
// "unreadable", for a log line.
const char *vond_regular_file_failure_text(vond_regular_file_failure failure);
