// File-system helpers: creating directory paths, proving a directory is
// writeable, file status, path tests, thin wrappers of getcwd, chdir and
// unlink, and a write of a whole buffer. Paths are built in vond_fixed_string
// buffers; a path that does not fit (5999 characters) fails instead of being
// used cut short.
#pragma once

#include <cstdint>
#include <sys/types.h>

class vond_fixed_string;

struct vond_file_info {
    int32_t is_dir = 0;
    int32_t is_file = 0;
    int64_t size = 0;
    int32_t mtime = 0;
};

// Creates every directory of path that is followed by '/' or '\'; the text
// after the last separator is a file name and is left alone. 1 when all exist;
// 0 with the failing path appended to error_text (if given).
int vond_recursive_mkdir(const char *path, mode_t mode, vond_fixed_string *error_text);

// Creates path and its parents with mode 0700 (mode is ignored), then writes
// and deletes a probe file "xx??????.qqq" in it. 1 when that worked; 0 with
// the failing path appended to error_text (if given). "" probes the current
// directory.
int vond_create_and_check_writeable_directory(const char *path, mode_t mode,
                                              vond_fixed_string *error_text);

// Fills info from the file's status (following links). 1, or 0 when the
// status cannot be read.
int vond_filename_get_file_info(const char *path, vond_file_info *info);

// 1 when the path exists / is a directory / is a regular file.
int vond_path_exists(const char *path);
int vond_path_is_directory(const char *path);
int vond_path_is_file(const char *path);

// Thin wrappers. vond_getcwd gives buf, or NULL on failure; the other two give
// 1 on success and 0 on failure with errno left as the call set it.
char *vond_getcwd(char *buf, size_t size);
int vond_chdir(const char *path);
int vond_unlink(const char *path);

// Creates path anew for writing (mode 0600 or less, as the umask allows):
// whatever stands at the name, a file, a hard link to another file, a
// symbolic link or a FIFO, is removed first, and the new file is made
// exclusively, never through a link and without blocking. So nothing but a
// fresh file of ours is ever written. The descriptor (blocking,
// close-on-exec), or -1 with errno set (a folder at the name stays).
[[nodiscard]] int vond_create_file_afresh(const char *path);

// Writes all length bytes to fd, resuming after a signal and after a short
// write. 1, or 0 when a write fails or writes nothing.
[[nodiscard]] int vond_write_all(int fd, const char *bytes, size_t length);
