/*
 * Opens with O_NONBLOCK so that a FIFO or device cannot make open wait, retrying on EINTR. The
 * descriptor is kept only when fstat shows a regular file, and O_NONBLOCK is then cleared so later
 * writes block.
 */
#include "runtime/regular_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int vond_open_regular_without_waiting(const char *path, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        // Set after close() so that close cannot change it.
        errno = EINVAL;
        return -1;
    }
    const int status_flags = fcntl(fd, F_GETFL);
    if (status_flags < 0 || fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
