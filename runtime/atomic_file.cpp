#include "runtime/atomic_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/file_system.h"

vond_atomic_file::~vond_atomic_file() {
    discard();
}

namespace {

const char unique_prefix[] = ".vond-save-";
const char unique_suffix[] = ".tmp";
const size_t unique_random_length = 6; // mkstemps's letters and digits

// The file a save through a link replaces: the link's target when path is a
// symbolic link to a regular file, else path itself. 0 when the target's
// name does not fit.
int file_to_replace(const char *path, int flags, vond_fixed_string *out) {
    out->assign(path);
    struct stat info;
    if (!(flags & vond_atomic_follow_link) || lstat(path, &info) != 0 || !S_ISLNK(info.st_mode) ||
        stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return out->length() < vond_fixed_string::capacity;
    char *real = realpath(path, nullptr);
    if (!real) return 0;
    out->assign(real);
    free(real);
    return out->length() < vond_fixed_string::capacity;
}

} // namespace

int vond_atomic_file::fixed_temp_path(const char *path, vond_fixed_string *out) {
    out->assign(path);
    out->append(".new");
    return out->length() < vond_fixed_string::capacity;
}

int vond_atomic_file::is_unique_temp_name(const char *file_name) {
    const size_t prefix_length = sizeof unique_prefix - 1, suffix_length = sizeof unique_suffix - 1;
    if (strlen(file_name) != prefix_length + unique_random_length + suffix_length) return 0;
    if (strncmp(file_name, unique_prefix, prefix_length) != 0) return 0;
    if (strcmp(file_name + prefix_length + unique_random_length, unique_suffix) != 0) return 0;
    for (size_t i = prefix_length; i < prefix_length + unique_random_length; i++) {
        char c = file_name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
    }
    return 1;
}

int vond_atomic_file::open(const char *path, vond_atomic_temp_name naming, int flags) {
    discard();
    write_failed = 0;
    if (!path || !file_to_replace(path, flags, &target)) return 0;
    if (naming == vond_atomic_temp_fixed) {
        if (!fixed_temp_path(target.text(), &temp)) return 0;
        fd = vond_create_file_afresh(temp.text());
    } else {
        // Beside the file, so that the rename stays within one folder.
        const char *slash = strrchr(target.text(), '/');
        temp.clear();
        if (slash)
            for (const char *c = target.text(); c <= slash; c++)
                temp.append_char(*c);
        temp.append(unique_prefix);
        for (size_t i = 0; i < unique_random_length; i++)
            temp.append_char('X');
        temp.append(unique_suffix);
        if (temp.length() >= vond_fixed_string::capacity - 1) return 0;
        fd = mkstemps(temp.buf, int(sizeof unique_suffix - 1));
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
