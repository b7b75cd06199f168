#include "runtime/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/file_system.h"
#include "runtime/random.h"
#include "runtime/regular_open.h"

vond_atomic_file::~vond_atomic_file() {
    discard();
}

namespace {

const char unique_prefix[] = ".vond-save-";
const char unique_suffix[] = ".tmp";
const size_t unique_random_length = 6; // mkstemps's letters and digits
const size_t unique_suffix_length = sizeof unique_suffix - 1;

// Letters and digits as mkstemps draws them, so a temporary named late has
// the same form as one named at once.
void fill_random_part(char *at) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const uint64_t count = sizeof letters - 1;
    uint64_t bits = vond_random_u64();
    for (size_t i = 0; i < unique_random_length; i++, bits /= count)
        at[i] = letters[bits % count];
}

// The name through which an unnamed temporary is linked in.
struct proc_fd_path {
    explicit proc_fd_path(int fd) { snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    char text[32];
};

// The unnamed temporary is given its name through /proc; where /proc is
// not mounted it could never get one.
int names_through_proc(int fd) {
    const proc_fd_path proc_path(fd);
    struct stat by_proc, by_fd;
    return stat(proc_path.text, &by_proc) == 0 && fstat(fd, &by_fd) == 0 &&
           by_proc.st_dev == by_fd.st_dev && by_proc.st_ino == by_fd.st_ino;
}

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

// Its owner may write it (the write bit a player clears to keep a file as
// it is), and so may this user.
int may_write(const char *path, const struct stat &info) {
    return (info.st_mode & S_IWUSR) && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
}

// The replacement takes the old file's mode, and its group when this user
// may give it; if not, the group's rights are not handed to another group.
void take_mode_of(int fd, const struct stat &old) {
    mode_t mode = old.st_mode & 0777;
    struct stat made;
    if (fstat(fd, &made) == 0 && made.st_gid != old.st_gid &&
        fchown(fd, uid_t(-1), old.st_gid) != 0)
        mode &= ~mode_t(S_IRWXG);
    fchmod(fd, mode);
}

// The old bytes of a file written in place wait in memory; settings files
// are far smaller than this.
const off_t in_place_old_bytes_limit = off_t(64) << 20;

// The whole file, read before it is written over. 0 (errno EFBIG when it is
// too large to hold) leaves it untouched.
int read_old_bytes(int fd, std::string *out) {
    struct stat info;
    if (fstat(fd, &info) != 0) return 0;
    if (info.st_size > in_place_old_bytes_limit) {
        errno = EFBIG;
        return 0;
    }
    out->assign(size_t(info.st_size), '\0');
    size_t have = 0;
    for (;;) {
        if (have == out->size()) {
            if (off_t(have) >= in_place_old_bytes_limit) {
                errno = EFBIG;
                return 0;
            }
            out->resize(have + 4096); // grown since fstat: read on to its end
        }
        const ssize_t got = pread(fd, &(*out)[have], out->size() - have, off_t(have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        if (got == 0) break;
        have += size_t(got);
    }
    out->resize(have);
    return 1;
}

// Space for the first length bytes, taken without changing the file's size
// so that writing them cannot run out of it. A file system that cannot
// reserve is written all the same: a failed write is undone.
int reserve_length(int fd, size_t length) {
    if (!length) return 1;
    int result;
    do
        result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length));
    while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
}

// The file cut to length. A cut that fails has done its work all the same
// when the file already has that length (a file system that refuses the
// call, say), so the save and the write-back judge it by the length alone.
int cut_to(int fd, size_t length) {
    if (ftruncate(fd, off_t(length)) == 0) return 1;
    struct stat info;
    return fstat(fd, &info) == 0 && info.st_size == off_t(length);
}

// Writes back the old bytes over the first touched ones (only those: under
// a file-size limit a write beyond what was reached fails) and cuts the file
// to its old length. 1 when the file reads as the old bytes again; their
// flush is tried, but a failed one does not change what the file reads as.
int put_back(int fd, const std::string &old, size_t touched) {
    const int saved_errno = errno;
    const int ok = lseek(fd, 0, SEEK_SET) == 0 &&
                   vond_write_all(fd, old.data(), std::min(touched, old.size())) &&
                   cut_to(fd, old.size());
    if (ok) fsync(fd);
    errno = saved_errno;
    return ok;
}

} // namespace

int vond_atomic_file::fixed_temp_path(const char *path, vond_fixed_string *out) {
    out->assign(path);
    out->append(".new");
    return out->length() < vond_fixed_string::capacity;
}

int vond_atomic_file::spares(const char *path, int flags) {
    vond_fixed_string file;
    struct stat info;
    return path && file_to_replace(path, flags, &file) && lstat(file.text(), &info) == 0 &&
           S_ISREG(info.st_mode) && !may_write(file.text(), info);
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

int vond_atomic_file::create_temporary(vond_atomic_temp_name naming) {
    unnamed = 0;
    if (naming == vond_atomic_temp_fixed) {
        if (!fixed_temp_path(target.text(), &temp)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        return vond_create_file_afresh(temp.text());
    }
    // Beside the file, so that the rename stays within one folder.
    const char *slash = strrchr(target.text(), '/');
    temp.clear();
    if (slash)
        for (const char *c = target.text(); c <= slash; c++)
            temp.append_char(*c);
    const size_t folder_length = size_t(temp.length());
    temp.append(unique_prefix);
    for (size_t i = 0; i < unique_random_length; i++)
        temp.append_char('X');
    temp.append(unique_suffix);
    if (temp.length() >= vond_fixed_string::capacity - 1) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Without a name until just before the rename: a save killed before
    // then leaves nothing in a folder that nobody sweeps.
    const std::string folder = folder_length ? std::string(temp.text(), folder_length) : ".";
    int made = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (made >= 0) {
        if (names_through_proc(made)) {
            unnamed = 1;
            fill_random_part(temp.buf + temp.length() - unique_suffix_length -
                             unique_random_length);
            return made;
        }
        close(made);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        // The folder refuses it or the disk is full: as for a named one.
        return -1;
    }
    return mkstemps(temp.buf, int(unique_suffix_length));
}

// Links the unnamed temporary in under a random unique name, drawing
// another while the name is taken, then closes it.
int vond_atomic_file::name_temporary() {
    const proc_fd_path proc_path(fd);
    char *random_part = temp.buf + temp.length() - unique_suffix_length - unique_random_length;
    int linked = -1;
    for (int attempt = 0; attempt < 100; attempt++) {
        linked = linkat(AT_FDCWD, proc_path.text, AT_FDCWD, temp.text(), AT_SYMLINK_FOLLOW);
        if (linked == 0 || errno != EEXIST) break;
        fill_random_part(random_part);
    }
    if (linked != 0) return 0;
    unnamed = 0;
    const int closed = close(fd) == 0;
    fd = -1;
    return closed;
}

int vond_atomic_file::open(const char *path, vond_atomic_temp_name naming, int flags) {
    discard();
    write_failed = 0;
    in_place_mode = 0;
    kept_old_bytes = 0;
    if (!path || !file_to_replace(path, flags, &target)) return 0;
    struct stat old;
    const int replaces_file = lstat(target.text(), &old) == 0 && S_ISREG(old.st_mode);
    if (replaces_file && (flags & vond_atomic_spare_read_only) && !may_write(target.text(), old)) {
        errno = EACCES;
        return 0;
    }
    fd = create_temporary(naming);
    if (fd < 0) {
        temp.clear();
        if (replaces_file && (flags & vond_atomic_in_place_if_folder_refuses) &&
            (errno == EACCES || errno == EPERM) && may_write(target.text(), old))
            return open_in_place();
        return 0;
    }
    if (replaces_file)
        take_mode_of(fd, old);
    else
        fchmod(fd, 0600);
    state = writing_state;
    return 1;
}

// The file itself, opened to be read (its old bytes are kept until the new
// ones are safe) and written, without following a link or waiting on a FIFO
// put in its place.
int vond_atomic_file::open_in_place() {
    fd = vond_open_regular_without_waiting(target.text(), O_RDWR | O_NOFOLLOW, 0);
    if (fd < 0) return 0;
    in_place_mode = 1;
    in_place_bytes.clear();
    state = writing_state;
    return 1;
}

int vond_atomic_file::write(const char *bytes, size_t length) {
    if (state != writing_state || write_failed) return 0;
    if (in_place_mode) {
        in_place_bytes.append(bytes, length);
        return 1;
    }
    if (!vond_write_all(fd, bytes, length)) write_failed = 1;
    return !write_failed;
}

int vond_atomic_file::finish() {
    if (state != writing_state) return 0;
    if (in_place_mode) {
        // The file is written by replace(): until then it stays as it was.
        if (write_failed) {
            discard();
            return 0;
        }
        state = finished_state;
        return 1;
    }
    int ok = !write_failed && fsync(fd) == 0;
    // An unnamed temporary lives only while it is open: replace() closes it
    // once it has its name.
    if (!unnamed) {
        ok = close(fd) == 0 && ok;
        fd = -1;
    }
    if (!ok) {
        discard();
        return 0;
    }
    state = finished_state;
    return 1;
}

int vond_atomic_file::replace() {
    if (state != finished_state) return 0;
    if (in_place_mode) return write_in_place();
    if ((unnamed && !name_temporary()) || rename(temp.text(), target.text()) != 0) {
        discard();
        return 0;
    }
    state = no_temp;
    return 1;
}

// The new length is reserved before the first old byte is overwritten, and
// the old bytes wait in memory: a write, cut or flush that fails puts them
// back, so a failed save leaves the file reading as it was.
int vond_atomic_file::write_in_place() {
    const size_t length = in_place_bytes.size();
    std::string old;
    kept_old_bytes = 1;
    int ok = read_old_bytes(fd, &old) && reserve_length(fd, length);
    if (ok) {
        size_t touched = length;
        ok = vond_write_all(fd, in_place_bytes.data(), length);
        if (!ok) {
            const off_t reached = lseek(fd, 0, SEEK_CUR);
            touched = reached < 0 ? std::max(length, old.size()) : size_t(reached);
        } else if (!cut_to(fd, length)) {
            ok = 0;
        } else {
            touched = std::max(length, old.size());
            ok = fsync(fd) == 0;
        }
        kept_old_bytes = ok ? 0 : put_back(fd, old, touched);
    }
    ok = close(fd) == 0 && ok;
    fd = -1;
    in_place_bytes.clear();
    state = no_temp;
    return ok;
}

void vond_atomic_file::discard() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (state != no_temp && !in_place_mode && !unnamed) unlink(temp.text());
    unnamed = 0;
    in_place_bytes.clear();
    state = no_temp;
}
