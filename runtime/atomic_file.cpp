#include "runtime/atomic_file.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/file_system.h"

vond_atomic_file::~vond_atomic_file() {
    discard();
}

int vond_atomic_file::fixed_temp_path(const char *path, vond_fixed_string *out) {
    out->assign(path);
    out->append(".new");
    return out->length() < vond_fixed_string::capacity;
}

int vond_atomic_file::open(const char *path, vond_atomic_temp_name naming) {
    discard();
    write_failed = 0;
    if (!path) return 0;
    target.assign(path);
    if (target.length() >= vond_fixed_string::capacity) return 0;
    if (naming == vond_atomic_temp_fixed) {
        if (!fixed_temp_path(path, &temp)) return 0;
        fd = ::open(temp.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    } else {
        temp.assign(path);
        temp.append(".XXXXXX");
        if (temp.length() >= vond_fixed_string::capacity) return 0;
        fd = mkstemp(temp.buf);
        if (fd >= 0) fchmod(fd, 0600);
    }
    if (fd < 0) return 0;
    state = writing_state;
    return 1;
}

int vond_atomic_file::write(const char *bytes, size_t length) {
    if (state != writing_state || write_failed) return 0;
    if (!vond_write_all(fd, bytes, length)) write_failed = 1;
    return !write_failed;
}

int vond_atomic_file::finish() {
    if (state != writing_state) return 0;
    int ok = !write_failed && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    fd = -1;
    if (!ok) {
        discard();
        return 0;
    }
    state = finished_state;
    return 1;
}

int vond_atomic_file::replace() {
    if (state != finished_state) return 0;
    if (rename(temp.text(), target.text()) != 0) {
        discard();
        return 0;
    }
    state = no_temp;
    return 1;
}

void vond_atomic_file::discard() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (state != no_temp) unlink(temp.text());
    state = no_temp;
}
