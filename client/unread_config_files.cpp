#include "client/unread_config_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "runtime/atomic_file.h"
#include "runtime/debug_log.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"
#include "runtime/regular_file.h"

namespace {

// Files that could not be read whole in this run, and why.
std::map<std::string, const char *> &unread_files() {
    static auto *files = new std::map<std::string, const char *>;
    return *files;
}

// The kept-copy name of the number (0 for "<file>.bad"). A file name with
// no room left for the suffix (a character's name near the longest a file
// name may hold) is cut short first, so that its file can still be kept.
int kept_copy_name(const char *path, int number, vond_fixed_string *out) {
    char suffix[16] = ".bad";
    if (number > 0) snprintf(suffix, sizeof suffix, ".bad.%d", number);
    std::string kept(path);
    const size_t name = kept.rfind('/') + 1; // 0 without a folder
    const size_t room = NAME_MAX - strlen(suffix);
    if (kept.size() - name > room) kept.resize(name + room);
    kept += suffix;
    out->assign(kept.c_str());
    if (out->length() < vond_fixed_string::capacity - 1) return 1;
    errno = ENAMETOOLONG;
    return 0;
}

// Moves path to kept unless something stands there (errno EEXIST).
int move_without_replacing(const char *path, const char *kept) {
    if (renameat2(AT_FDCWD, path, AT_FDCWD, kept, RENAME_NOREPLACE) == 0) return 1;
    if (errno != EINVAL && errno != ENOSYS) return 0;
    // A file system without the flag: look first.
    struct stat st;
    if (lstat(kept, &st) == 0) {
        errno = EEXIST;
        return 0;
    }
    return rename(path, kept) == 0;
}

// Copies the bytes of the regular file the link at path points to into a
// new file kept (errno EEXIST when something stands there), flushed to disk.
int copy_link_target(const char *path, const char *kept) {
    vond_regular_file_failure failure;
    int in =
        vond_open_regular_file(path, max_config_file_size,
                               vond_regular_file_follow_links | vond_regular_file_quiet, &failure);
    if (in < 0) {
        // A quiet open leaves errno as the failed call set it: a target the
        // player may not read is refused with EACCES, and that is the reason.
        if (failure == vond_regular_file_too_large)
            errno = EFBIG;
        else if (failure != vond_regular_file_unreadable)
            errno = EIO;
        return 0;
    }
    int out = open(kept, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        close(in);
        errno = error;
        return 0;
    }
    std::string buffer(1 << 16, '\0');
    // The first failure is the reason given ("No space left on device",
    // "File too large"); EIO only when a call failed without saying why.
    int error = 0;
    for (;;) {
        errno = 0;
        ssize_t n = read(in, &buffer[0], buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno ? errno : EIO;
        if (n <= 0) break;
        errno = 0;
        if (!vond_write_all(out, buffer.data(), size_t(n))) {
            error = errno ? errno : EIO;
            break;
        }
    }
    if (!error && fsync(out) != 0) error = errno;
    if (close(out) != 0 && !error) error = errno;
    close(in);
    if (error) {
        unlink(kept);
        errno = error;
    }
    return !error;
}

} // namespace

void note_unread_file(const char *path, const char *why) {
    unread_files().emplace(path, why);
    if (debug_log_level <= 0) return;
    // The name the copy gets, cut short as it will be: the player looks for it.
    vond_fixed_string kept;
    if (!kept_copy_name(path, 0, &kept)) kept.assign("(none: the path is too long)");
    vond_client_debug_printf("Warning: config file '%s' cannot be read whole (%s); a save "
                             "keeps it as '%s' (or the next free '.bad.N') first.\n",
                             path, why, kept.text());
}

void note_unopened_file(const char *path) {
    struct stat st;
    if (lstat(path, &st) == 0) note_unread_file(path, "cannot be opened");
}

int keep_unread_file(const char *path, int removing) {
    auto entry = unread_files().find(path);
    if (entry == unread_files().end()) return 1;
    struct stat st, target;
    if (lstat(path, &st) != 0) {
        unread_files().erase(entry);
        return 1;
    }
    // Neither moved nor saved over: its owner keeps it as it is.
    if (!removing && vond_atomic_file::spares(path, vond_atomic_follow_link)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save config file '%s' - it cannot be read whole, "
                                     "and its owner made it read-only.\n",
                                     path);
        return 0;
    }
    const int copy =
        !removing && S_ISLNK(st.st_mode) && stat(path, &target) == 0 && S_ISREG(target.st_mode);
    vond_fixed_string kept;
    int done = 0, number = 0;
    for (; !done && number < max_kept_copies; number++) {
        if (!kept_copy_name(path, number, &kept)) break;
        done =
            copy ? copy_link_target(path, kept.text()) : move_without_replacing(path, kept.text());
        if (!done && errno != EEXIST) break;
    }
    if (!done) {
        if (debug_log_level > 0) {
            if (number == max_kept_copies && kept_copy_name(path, 0, &kept))
                vond_client_debug_printf("Unable to save config file '%s' - it cannot be read "
                                         "whole, and its kept copies '%s' to '.bad.%d' are "
                                         "all taken.\n",
                                         path, kept.text(), max_kept_copies - 1);
            else
                vond_client_debug_printf("Unable to save config file '%s' - it cannot be read "
                                         "whole and cannot be kept as '%s' (%s).\n",
                                         path, kept.text(), strerror(errno));
        }
        return 0;
    }
    if (debug_log_level > 0)
        vond_client_debug_printf("Config file '%s' (%s) kept as '%s'%s.\n", path, entry->second,
                                 kept.text(), copy ? ", a copy of its link's target" : "");
    unread_files().erase(entry);
    return 1;
}

void forget_unread_config_files() {
    unread_files().clear();
}
