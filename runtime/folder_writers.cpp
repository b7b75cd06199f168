#include "runtime/folder_writers.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/mutex.h"

const char *const vond_folder_not_usable = "it is not a folder the client can write to";
const char *const vond_folder_is_link = "it is a symbolic link";
const char *const vond_folder_owned_by_other = "another user owns it";
const char *const vond_folder_link_owned_by_other = "another user owns a link on the way to it";
const char *const vond_folder_way_changeable = "another user can change a folder on the way to it";
const char *const vond_folder_anyone_writes = "anyone may write to it";
const char *const vond_folder_group_shared = "its group includes other users";
const char *const vond_folder_group_unchecked = "its group could not be checked";
const char *const vond_folder_access_list_shared = "its access list lets other users write to it";
const char *const vond_folder_access_list_unreadable = "its access list cannot be read";

namespace {

vond_mutex user_database_mutex;

// A buffer for the reentrant user-database calls, grown as they ask.
struct database_buffer {
    char *data = nullptr;
    size_t size = 0;
    ~database_buffer() { free(data); }
    // 0 once the buffer would pass 1 MB or cannot be had.
    int grow() {
        size_t want = size ? 2 * size : 16384;
        char *more = want <= (1u << 20) ? static_cast<char *>(realloc(data, want)) : nullptr;
        if (!more) return 0;
        data = more;
        size = want;
        return 1;
    }
};

// Runs a reentrant lookup, again with a larger buffer while the entry does
// not fit (the enumerating calls hand out the same entry again then).
// ERANGE when it never fits.
template <class Lookup> int look_up(database_buffer &buffer, Lookup lookup) {
    if (!buffer.data && !buffer.grow()) return ENOMEM;
    int error = lookup();
    while (error == ERANGE && buffer.grow())
        error = lookup();
    return error;
}

// What the user database says of a group: not the user's private one, the
// user's private one, or nothing sure (it could not be read far enough).
enum group_answer { group_not_private, group_private, group_unknown };

// Whether anybody but uid has gid as primary group. A walk that cannot be
// finished before such a user is met cannot tell: the users it did not read
// may share the group.
group_answer no_other_user_has_primary(gid_t gid, uid_t uid) {
    database_buffer buffer;
    group_answer answer = group_private;
    setpwent();
    for (;;) {
        struct passwd entry, *found = nullptr;
        const int error =
            look_up(buffer, [&] { return getpwent_r(&entry, buffer.data, buffer.size, &found); });
        if (error == ENOENT) break;
        if (error != 0 || !found) {
            answer = group_unknown;
            break;
        }
        if (found->pw_gid == gid && found->pw_uid != uid) {
            answer = group_not_private;
            break;
        }
    }
    endpwent();
    return answer;
}

// Whether every group entry with gid lists no member but name, and there is
// one. A system may hold several entries with one gid (groupadd -o), and each
// gives its members the gid; getgrgid_r shows only the first. A walk that
// cannot be finished cannot tell.
group_answer no_other_member(gid_t gid, const char *name) {
    database_buffer buffer;
    int seen = 0;
    group_answer answer = group_private;
    setgrent();
    for (;;) {
        struct group entry, *found = nullptr;
        const int error =
            look_up(buffer, [&] { return getgrent_r(&entry, buffer.data, buffer.size, &found); });
        if (error == ENOENT) break;
        if (error != 0 || !found) {
            answer = group_unknown;
            break;
        }
        if (found->gr_gid != gid) continue;
        seen = 1;
        for (char **member = found->gr_mem; *member && answer == group_private; member++)
            if (strcmp(*member, name) != 0) answer = group_not_private;
        if (answer != group_private) break;
    }
    endgrent();
    return answer == group_private && !seen ? group_not_private : answer;
}

// Systems with a umask of 002 give each user a group of their own and make
// folders that group may write: the user's primary group, named like the
// user, with no one else in it. Writes by such a group are the user's own.
group_answer users_private_group(gid_t gid) {
    vond_mutex_lock hold(user_database_mutex);
    const uid_t uid = geteuid();
    database_buffer user_buffer, group_buffer;
    struct passwd user_entry, *user = nullptr;
    int error = look_up(user_buffer, [&] {
        return getpwuid_r(uid, &user_entry, user_buffer.data, user_buffer.size, &user);
    });
    if (error != 0) return group_unknown;
    if (!user || user->pw_gid != gid) return group_not_private;
    struct group group_entry, *group = nullptr;
    error = look_up(group_buffer, [&] {
        return getgrgid_r(gid, &group_entry, group_buffer.data, group_buffer.size, &group);
    });
    if (error != 0) return group_unknown;
    if (!group || strcmp(group->gr_name, user->pw_name) != 0) return group_not_private;
    const group_answer members = no_other_member(gid, user->pw_name);
    if (members == group_not_private) return members;
    const group_answer primary = no_other_user_has_primary(gid, uid);
    if (primary == group_not_private) return primary;
    return members == group_private && primary == group_private ? group_private : group_unknown;
}

// NULL when a group that may write is the user's private one; otherwise why
// not (shared when it is another's).
const char *group_refusal(gid_t gid, const char *shared) {
    switch (users_private_group(gid)) {
    case group_private:
        return nullptr;
    case group_unknown:
        return vond_folder_group_unchecked;
    default:
        return shared;
    }
}

// A folder's POSIX access list, as libacl reads it. On a file system that
// keeps none, acl stays NULL and the mode says all.
struct access_list {
    acl_t acl = nullptr;
    int mask_writes = 1;  // the mask lets named entries and the owning group write
    int group_writes = 1; // the owning group's own entry may write
    access_list() = default;
    ~access_list() {
        if (acl) acl_free(acl);
    }
    access_list(const access_list &) = delete;
    access_list &operator=(const access_list &) = delete;
};

// An entry's tag, its own write bit and a named entry's id; 0 when it
// cannot be read.
int read_entry(acl_entry_t entry, acl_tag_t *tag, int *writes, id_t *id) {
    acl_permset_t permissions;
    if (acl_get_tag_type(entry, tag) != 0 || acl_get_permset(entry, &permissions) != 0) return 0;
    *writes = acl_get_perm(permissions, ACL_WRITE);
    *id = 0;
    if (*writes < 0) return 0;
    if (*tag != ACL_USER && *tag != ACL_GROUP) return 1;
    void *qualifier = acl_get_qualifier(entry);
    if (!qualifier) return 0;
    *id = *tag == ACL_USER ? *static_cast<uid_t *>(qualifier) : *static_cast<gid_t *>(qualifier);
    acl_free(qualifier);
    return 1;
}

// Calls each(tag, writes, id) for every entry of acl; 0 when one cannot be
// read.
template <class Each> int each_entry(acl_t acl, Each each) {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY;; which = ACL_NEXT_ENTRY) {
        const int got = acl_get_entry(acl, which, &entry);
        if (got == 0) return 1;
        acl_tag_t tag;
        int writes;
        id_t id;
        if (got < 0 || !read_entry(entry, &tag, &writes, &id)) return 0;
        each(tag, writes, id);
    }
}

// 1 with the folder's access list (none where the folder has no list beyond
// its mode, or the file system keeps none); 0 when it cannot be read: an
// I/O error, a list too large or malformed.
// The folder is named by path, or by fd when that is open on it.
int read_access_list(const char *path, int fd, access_list *list) {
    // Most folders keep no list beyond their mode: the kernel says so at
    // once, and the mode decides, without a list built from it to read.
    const char *const name = "system.posix_acl_access";
    if ((fd >= 0 ? fgetxattr(fd, name, nullptr, 0) : getxattr(path, name, nullptr, 0)) < 0 &&
        (errno == ENODATA || errno == ENOTSUP))
        return 1;
    list->acl = fd >= 0 ? acl_get_fd(fd) : acl_get_file(path, ACL_TYPE_ACCESS);
    if (!list->acl) return errno == ENOTSUP;
    int mask_writes = 1, group_writes = 1;
    if (!each_entry(list->acl, [&](acl_tag_t tag, int writes, id_t) {
            if (tag == ACL_MASK) mask_writes = writes;
            if (tag == ACL_GROUP_OBJ) group_writes = writes;
        }))
        return 0;
    list->mask_writes = mask_writes;
    list->group_writes = group_writes;
    return 1;
}

// Whether the folder's group may write: the mode's group bits are the
// list's mask when it has one, and the group's own entry says the rest.
int group_may_write(const struct stat &info, const access_list &list) {
    return (info.st_mode & S_IWGRP) && list.mask_writes && list.group_writes;
}

// Why a named user other than us, or a named group other than our private
// one, may write; NULL when none may.
const char *named_writer_refusal(const access_list &list) {
    if (!list.acl || !list.mask_writes) return nullptr;
    const char *refused = nullptr;
    const int read = each_entry(list.acl, [&](acl_tag_t tag, int writes, id_t id) {
        if (refused || !writes) return;
        if (tag == ACL_USER && uid_t(id) != geteuid()) refused = vond_folder_access_list_shared;
        if (tag == ACL_GROUP) refused = group_refusal(gid_t(id), vond_folder_access_list_shared);
    });
    return read ? refused : vond_folder_access_list_unreadable;
}

// A link's owner could point it elsewhere, a folder's owner swap what it
// holds: only the user's and root's are trusted.
int trusted_owner(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

// Why someone but the folder's owner and root may write into the folder at
// path, or open as fd (info its status): anyone may, its group that is not
// the user's private one may, or its access list lets another in or cannot
// be read. NULL when none may.
const char *writers_refusal(const char *path, int fd, const struct stat &info) {
    if (info.st_mode & S_IWOTH) return vond_folder_anyone_writes;
    access_list list;
    // An unreadable list leaves the mode to judge the group first.
    const int list_read = read_access_list(path, fd, &list);
    if (group_may_write(info, list)) {
        const char *refused = group_refusal(info.st_gid, vond_folder_group_shared);
        if (refused) return refused;
    }
    if (!list_read) return vond_folder_access_list_unreadable;
    return named_writer_refusal(list);
}

// An open descriptor, closed when it goes.
struct held_fd {
    int fd = -1;
    explicit held_fd(int fd) : fd(fd) {}
    ~held_fd() {
        if (fd >= 0) close(fd);
    }
    held_fd(const held_fd &) = delete;
    held_fd &operator=(const held_fd &) = delete;
    void take(held_fd &other) {
        if (fd >= 0) close(fd);
        fd = other.fd;
        other.fd = -1;
    }
};

// An open folder by a name the access-list calls take.
struct proc_fd_path {
    explicit proc_fd_path(int fd) { snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    char text[32];
};

// Whether only the user or root can swap an entry of the folder open as
// folder: it is theirs, and no one else may write into it. In a sticky
// folder (/tmp) only an entry's owner, the folder's and root may rename or
// remove it; the walk judges every entry's owner on its own (a link's at
// once, a folder's as the holder of the next name, the last by the
// caller), so there the folder's owner decides.
int only_trusted_can_swap(int folder) {
    struct stat info;
    if (fstat(folder, &info) != 0 || !trusted_owner(info.st_uid)) return 0;
    if (info.st_mode & S_ISVTX) return 1;
    // Without the mode's group bits the access list's mask lets no named
    // entry write either: nothing more to read.
    if (!(info.st_mode & (S_IWGRP | S_IWOTH))) return 1;
    // The walk holds the folder for search only; its access list is read
    // through a descriptor that may read, or else through /proc.
    held_fd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return writers_refusal(proc_fd_path(folder).text, readable.fd, info) == nullptr;
}

// Pushes the components of a path, the first last, onto a walk's stack.
void push_components(const char *path, std::vector<std::string> *left) {
    std::vector<std::string> names;
    for (const char *at = path; *at;) {
        const size_t length = strcspn(at, "/");
        if (length) names.emplace_back(at, length);
        at += length;
        if (*at) at++;
    }
    left->insert(left->end(), names.rbegin(), names.rend());
}

// O_PATH: the walk needs no read permission, only search, as the system's.
int open_at(int folder, const char *name) {
    return openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Why the way to path could be turned elsewhere by someone else: walks the
// path a name at a time, as the system resolves it, into every link's
// target and on. Every link must be the user's or root's; a link is only as
// safe as the folder that holds it, and what a link leads into as the
// folders it passes, so from the first link on every folder passed through
// must be one that only the user or root can change. The walk holds each
// folder open and goes on from it, so no path it builds grows with the
// real path (a short link may lead to a folder whose real path nearly
// fills PATH_MAX). NULL when all is trusted; a way that cannot be walked
// (changed meanwhile, or links without end) refuses the folder.
const char *link_on_the_way_refusal(const char *path) {
    // Most ways hold no link at all: the kernel tells so in one call, and
    // nothing is walked (a kernel without the call walks).
    struct open_how how = {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = int(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
    if (fd >= 0) {
        close(fd);
        return nullptr;
    }
    // The system gives up after 40 links; so does the walk.
    const int most_links = 40;
    std::vector<std::string> left;
    push_components(path, &left);
    held_fd at(open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.fd < 0) return vond_folder_not_usable;
    int linked = 0;
    for (int links = 0; !left.empty();) {
        const std::string name = left.back();
        left.pop_back();
        if (name == ".") continue;
        held_fd next(open_at(at.fd, name.c_str()));
        struct stat info;
        if (next.fd < 0 || fstat(next.fd, &info) != 0) return vond_folder_not_usable;
        if (S_ISLNK(info.st_mode)) {
            if (!trusted_owner(info.st_uid)) return vond_folder_link_owned_by_other;
            if (!only_trusted_can_swap(at.fd)) return vond_folder_way_changeable;
            char target[PATH_MAX];
            const ssize_t length = readlinkat(next.fd, "", target, sizeof target - 1);
            if (++links > most_links || length <= 0) return vond_folder_not_usable;
            target[length] = 0;
            linked = 1;
            if (target[0] == '/') {
                held_fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (root.fd < 0) return vond_folder_not_usable;
                at.take(root);
            }
            push_components(target, &left);
            continue;
        }
        // ".." is the folder above the one reached, as for the system: no
        // one can swap that entry.
        if (linked && name != ".." && !only_trusted_can_swap(at.fd))
            return vond_folder_way_changeable;
        at.take(next);
    }
    return nullptr;
}

} // namespace

const char *vond_folder_others_may_write(const char *path) {
    struct stat link_info, info;
    if (!path || lstat(path, &link_info) != 0 || stat(path, &info) != 0)
        return vond_folder_not_usable;
    if (S_ISLNK(link_info.st_mode) && !trusted_owner(link_info.st_uid))
        return vond_folder_owned_by_other;
    if (const char *refused = link_on_the_way_refusal(path)) return refused;
    if (!S_ISDIR(info.st_mode)) return vond_folder_not_usable;
    if (info.st_uid != geteuid()) return vond_folder_owned_by_other;
    return writers_refusal(path, -1, info);
}
