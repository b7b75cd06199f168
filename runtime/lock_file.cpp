#include "runtime/lock_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Open-file-description locks rather than lockf(): lockf locks belong to the
// process, so a second open in the same process would "get" the lock, and
// closing that second descriptor would drop the first holder's lock.
int set_whole_file_lock(int fd, short type) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    int rc;
    do {
        rc = fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 1 : 0;
}

} // namespace

int vond_lock_file_open(const char *path) {
    if (!path) return -1;
    // Only a regular file of the name: a link would have its target
    // created, and nothing here waits on a FIFO or a device.
    int fd;
    do {
        fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !set_whole_file_lock(fd, F_WRLCK)) {
        close(fd);
        return -1;
    }
    return fd;
}

int vond_lock_file_release(int fd) {
    if (fd < 0) return 0;
    int ok = set_whole_file_lock(fd, F_UNLCK);
    close(fd);
    return ok;
}

int vond_lock_file_holder::acquire(const char *path) {
    if (held) return 1;
    fd = vond_lock_file_open(path);
    held = fd >= 0 ? 1 : 0;
    return held;
}

int vond_lock_file_holder::release() {
    if (!held) return 0;
    int ok = vond_lock_file_release(fd);
    fd = -1;
    held = 0;
    return ok;
}
