/*
 * Wraps POSIX file calls with checks for null paths and for paths that overflow a
 * vond_fixed_string, since a cut path would name some other file. Directory creation walks a path
 * one separator at a time. The writeability probe builds on it and then creates and deletes a
 * temporary file. vond_create_file_afresh removes the old entry before an exclusive create that
 * does not follow links. Failures are reported through return values, errno, or an error_text the
 * caller passes in.
 */
#include "runtime/file_system.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/random.h"

namespace {

const int cut_length = 6000; // vond_fixed_string's mark of a cut text

inline bool is_separator(char c) {
    return c == '/' || c == '\\';
}

void note_failure(vond_fixed_string *error_text, const vond_fixed_string &path) {
    if (error_text) error_text->append(path.text());
}

} // namespace

int vond_recursive_mkdir(const char *path, mode_t mode, vond_fixed_string *error_text) {
    if (!path) {
        library_log_message("Error in vond_recursive_mkdir(), NULL path.", vond_log_misuse,
                            vond_log_utilities);
        return 0;
    }
    vond_fixed_string built;
    built.clear();
    const char *p = path;
    // A leading separator keeps the path absolute, and later runs of separators become one "/". So
    // "a//b\c.txt" creates "a" and then "a/b" and leaves "c.txt" alone.
    if (is_separator(*p)) built.append_char('/');
    while (*p) {
        while (is_separator(*p))
            p++;
        const char *start = p;
        while (*p && !is_separator(*p))
            p++;
        if (!*p) break; // the last component is a file name
        for (const char *c = start; c < p; c++)
            built.append_char(*c);
        // append_char stops one short of the cut mark; a full buffer means the
        // component did not fit, so this is not the directory asked for.
        if (built.length() >= cut_length - 1) {
            note_failure(error_text, built);
            return 0;
        }
        // An entry that already exists counts as done, so repeating the call with the same path
        // still gives 1.
        if (mkdir(built.text(), mode) != 0 && errno != EEXIST) {
            note_failure(error_text, built);
            return 0;
        }
        built.append_char('/');
    }
    return 1;
}

int vond_create_and_check_writeable_directory(const char *path, mode_t /*mode*/,
                                              vond_fixed_string *error_text) {
    if (!path) {
        library_log_message("Error in vond_create_and_check_writeable_directory(), NULL path.",
                            vond_log_misuse, vond_log_utilities);
        return 0;
    }
    vond_fixed_string probe;
    probe.clear();
    if (*path) {
        probe.append(path);
        // The trailing "/" makes the last folder of path a component to create rather than a file
        // name.
        probe.append("/");
        if (!vond_recursive_mkdir(probe.text(), 0700, error_text)) return 0;
    }
    probe.append("xx");
    vond_random_base32_string(&probe, 6);
    probe.append(".qqq");
    // append marks a cut with length 6000, and the check is made before the name is opened.
    if (probe.length() >= cut_length) {
        note_failure(error_text, probe);
        return 0;
    }
    // O_EXCL: never truncate and then delete a file that already has this name.
    int fd = open(probe.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        note_failure(error_text, probe);
        return 0;
    }
    close(fd);
    unlink(probe.text());
    return 1;
}

int vond_filename_get_file_info(const char *path, vond_file_info *info) {
    if (!info) {
        library_log_message("Error in vond_filename_get_file_info(), NULL dest.", vond_log_misuse,
                            vond_log_utilities);
        return 0;
    }
    struct stat st;
    // stat follows links, so a link reports its target; a null path gives 0 without logging.
    if (!path || stat(path, &st) != 0) return 0;
    info->is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
    info->is_file = S_ISREG(st.st_mode) ? 1 : 0;
    info->size = (int64_t)st.st_size;
    info->mtime = (int32_t)st.st_mtime;
    return 1;
}

int vond_path_exists(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

int vond_path_is_directory(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int vond_path_is_file(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

char *vond_getcwd(char *buf, size_t size) {
    if (!buf || size == 0) return nullptr;
    return getcwd(buf, size);
}

int vond_chdir(const char *path) {
    if (!path) {
        // A null path is refused with errno EFAULT before any system call.
        errno = EFAULT;
        return 0;
    }
    return chdir(path) == 0 ? 1 : 0;
}

int vond_unlink(const char *path) {
    if (!path) {
        errno = EFAULT;
        return 0;
    }
    return unlink(path) == 0 ? 1 : 0;
}

int vond_create_file_afresh(const char *path) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    // A missing entry is fine. Any other unlink failure, such as a folder at the name, gives -1
    // with unlink's errno.
    if (unlink(path) != 0 && errno != ENOENT) return -1;
    int fd;
    // O_EXCL with O_NOFOLLOW refuses any file or link that reappears after the unlink, and EINTR
    // restarts the open.
    do {
        // O_NONBLOCK: should a FIFO be put back between the unlink and the
        // open, O_EXCL fails rather than waiting for a reader.
        fd =
            open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    int status_flags = fcntl(fd, F_GETFL);
    // Blocking mode is restored for the caller's writes. If that fails, the fresh file is removed,
    // with errno saved first because close and unlink may change it.
    if (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        close(fd);
        unlink(path);
        errno = error;
        return -1;
    }
    return fd;
}

int vond_write_all(int fd, const char *bytes, size_t length) {
    while (length) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        // A write of zero bytes also fails, so the loop cannot go round without progress.
        if (written <= 0) return 0;
        bytes += written;
        length -= (size_t)written;
    }
    return 1;
}
