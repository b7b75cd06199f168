/*
 * Opens a file for reading only when it is a regular file no larger than max_size. The path is
 * looked at first with stat or lstat, then opened without blocking, with O_NOFOLLOW unless links
 * are followed. The open descriptor's own status then decides, since the path may have changed
 * between the two. Every refusal goes through fail, which stores the reason and logs it unless the
 * file is missing or the caller asked for quiet. vond_fopen_regular_file wraps the descriptor in a
 * stdio stream.
 */
#include "runtime/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

// ELOOP and EMLINK count as a link only when links are not followed; when links are followed they
// count as unreadable. Every other errno except ENOENT counts as unreadable.
vond_regular_file_failure failure_of_errno(int error, int flags) {
    if (error == ENOENT) return vond_regular_file_missing;
    // O_NOFOLLOW on a link gives ELOOP (EMLINK on some systems).
    if (!(flags & vond_regular_file_follow_links) && (error == ELOOP || error == EMLINK))
        return vond_regular_file_link;
    return vond_regular_file_unreadable;
}

// The status's verdict: opened (a regular file within the bound) or why not.
vond_regular_file_failure failure_of_status(const struct stat &info, int64_t max_size) {
    // S_ISLNK can only hold for lstat's status, which is taken when links are not followed. A
    // negative size or one above max_size counts as too large, so a max_size of 0 admits only an
    // empty file.
    if (S_ISLNK(info.st_mode)) return vond_regular_file_link;
    if (!S_ISREG(info.st_mode)) return vond_regular_file_not_regular;
    if (info.st_size < 0 || int64_t(info.st_size) > max_size) return vond_regular_file_too_large;
    return vond_regular_file_opened;
}

// Builds a line such as "Refused to read file 'a.txt' - too large (4096 bytes at most).", adding
// the bound only for too_large.
void log_refusal(const char *path, int64_t max_size, vond_regular_file_failure failure) {
    vond_fixed_string line;
    line.assign("Refused to read file '");
    line.append(path);
    line.append("' - ");
    line.append(vond_regular_file_failure_text(failure));
    if (failure == vond_regular_file_too_large) {
        char bound[40];
        snprintf(bound, sizeof bound, " (%lld bytes at most)", (long long)max_size);
        line.append(bound);
    }
    line.append(".");
    library_log_message(line.text(), vond_log_error, vond_log_utilities);
}

// Always returns -1, so each caller can return its result directly. A missing file is reported
// only through *failure and is never logged.
int fail(const char *path, int64_t max_size, int flags, vond_regular_file_failure reason,
         vond_regular_file_failure *failure) {
    if (failure) *failure = reason;
    if (reason != vond_regular_file_missing && !(flags & vond_regular_file_quiet))
        log_refusal(path ? path : "(null)", max_size, reason);
    return -1;
}

} // namespace

int vond_open_regular_file(const char *path, int64_t max_size, int flags,
                           vond_regular_file_failure *failure) {
    // Set first so that a successful open leaves *failure as opened.
    if (failure) *failure = vond_regular_file_opened;
    // A NULL path counts as unreadable, and fail logs it as "(null)".
    if (!path) return fail(path, max_size, flags, vond_regular_file_unreadable, failure);
    int follow = flags & vond_regular_file_follow_links;
    // Looking first refuses a FIFO or device without opening it at all; the
    // status of the open file below is what counts, as the path may change.
    struct stat info;
    if ((follow ? stat(path, &info) : lstat(path, &info)) != 0)
        return fail(path, max_size, flags, failure_of_errno(errno, flags), failure);
    vond_regular_file_failure reason = failure_of_status(info, max_size);
    if (reason != vond_regular_file_opened) return fail(path, max_size, flags, reason, failure);

    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting if a FIFO took the path's place after the check.
        // O_NOCTTY keeps a terminal from becoming the controlling one. An open interrupted by a
        // signal is retried.
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(path, max_size, flags, failure_of_errno(errno, flags), failure);
    // fstat on the descriptor judges the file that was actually opened; if fstat fails, the file
    // counts as unreadable.
    reason =
        fstat(fd, &info) == 0 ? failure_of_status(info, max_size) : vond_regular_file_unreadable;
    // Clearing O_NONBLOCK gives the blocking descriptor that callers receive. If the flags cannot
    // be read or changed, the file is refused.
    int status_flags = reason == vond_regular_file_opened ? fcntl(fd, F_GETFL) : -1;
    if (reason == vond_regular_file_opened &&
        (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0))
        reason = vond_regular_file_unreadable;
    if (reason != vond_regular_file_opened) {
        close(fd);
        return fail(path, max_size, flags, reason, failure);
    }
    return fd;
}

FILE *vond_fopen_regular_file(const char *path, int64_t max_size, int flags,
                              vond_regular_file_failure *failure) {
    int fd = vond_open_regular_file(path, max_size, flags, failure);
    if (fd < 0) return nullptr;
    // When fdopen fails, the descriptor is closed here, fail overwrites the opened reason, and the
    // NULL file is returned.
    FILE *file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        fail(path, max_size, flags, vond_regular_file_unreadable, failure);
    }
    return file;
}

// vond_regular_file_unreadable and any value outside the enum give "unreadable".
const char *vond_regular_file_failure_text(vond_regular_file_failure failure) {
    switch (failure) {
    case vond_regular_file_opened:
        return "opened";
    case vond_regular_file_missing:
        return "missing";
    case vond_regular_file_link:
        return "a symbolic link";
    case vond_regular_file_not_regular:
        return "not a regular file";
    case vond_regular_file_too_large:
        return "too large";
    case vond_regular_file_unreadable:
        break;
    }
    return "unreadable";
}
