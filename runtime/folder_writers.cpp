#include "runtime/folder_writers.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/mutex.h"

const char *const vond_folder_not_usable = "it is not a folder the client can write to";
const char *const vond_folder_owned_by_other = "another user owns it";
const char *const vond_folder_anyone_writes = "anyone may write to it";
const char *const vond_folder_group_shared = "its group includes other users";
const char *const vond_folder_access_list_shared = "its access list lets other users write to it";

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

// Nobody but uid has gid as primary group. A walk that cannot be finished
// counts as somebody: the users not read may share the group.
int no_other_user_has_primary(gid_t gid, uid_t uid) {
    database_buffer buffer;
    int alone = 1;
    setpwent();
    for (;;) {
        struct passwd entry, *found = nullptr;
        const int error =
            look_up(buffer, [&] { return getpwent_r(&entry, buffer.data, buffer.size, &found); });
        if (error == ENOENT) break;
        if (error != 0 || !found) {
            alone = 0;
            break;
        }
        if (found->pw_gid == gid && found->pw_uid != uid) {
            alone = 0;
            break;
        }
    }
    endpwent();
    return alone;
}

// Every group entry with gid lists no member but name, and there is one.
// A system may hold several entries with one gid (groupadd -o), and each
// gives its members the gid; getgrgid_r shows only the first.
int no_other_member(gid_t gid, const char *name) {
    database_buffer buffer;
    int seen = 0, alone = 1;
    setgrent();
    for (;;) {
        struct group entry, *found = nullptr;
        const int error =
            look_up(buffer, [&] { return getgrent_r(&entry, buffer.data, buffer.size, &found); });
        if (error == ENOENT) break;
        if (error != 0 || !found) {
            alone = 0;
            break;
        }
        if (found->gr_gid != gid) continue;
        seen = 1;
        for (char **member = found->gr_mem; *member && alone; member++)
            if (strcmp(*member, name) != 0) alone = 0;
        if (!alone) break;
    }
    endgrent();
    return seen && alone;
}

// Systems with a umask of 002 give each user a group of their own and make
// folders that group may write: the user's primary group, named like the
// user, with no one else in it. Writes by such a group are the user's own.
int is_users_private_group(gid_t gid) {
    vond_mutex_lock hold(user_database_mutex);
    const uid_t uid = geteuid();
    database_buffer user_buffer, group_buffer;
    struct passwd user_entry, *user = nullptr;
    int error = look_up(user_buffer, [&] {
        return getpwuid_r(uid, &user_entry, user_buffer.data, user_buffer.size, &user);
    });
    if (error != 0 || !user || user->pw_gid != gid) return 0;
    struct group group_entry, *group = nullptr;
    error = look_up(group_buffer, [&] {
        return getgrgid_r(gid, &group_entry, group_buffer.data, group_buffer.size, &group);
    });
    if (error != 0 || !group || strcmp(group->gr_name, user->pw_name) != 0) return 0;
    return no_other_member(gid, user->pw_name) && no_other_user_has_primary(gid, uid);
}

// The POSIX access list as the kernel stores it: a little-endian version 2,
// then entries of tag (16 bits), permissions (16) and id (32).
const uint32_t acl_version = 2;
const unsigned acl_user = 0x02, acl_group_obj = 0x04, acl_group = 0x08, acl_mask = 0x10;
const unsigned acl_known_tags = 0x01 | acl_user | acl_group_obj | acl_group | acl_mask | 0x20;
const unsigned acl_write = 2;
const size_t acl_header_size = 4, acl_entry_size = 8, acl_size_limit = 65536;

struct access_list {
    unsigned char *bytes = nullptr;
    size_t entries = 0;
    ~access_list() { free(bytes); }
    unsigned number(size_t at, size_t size) const {
        unsigned value = 0;
        for (size_t i = size; i-- > 0;)
            value = value << 8 | bytes[at + i];
        return value;
    }
    unsigned tag(size_t i) const { return number(acl_header_size + i * acl_entry_size, 2); }
    unsigned perm(size_t i) const { return number(acl_header_size + i * acl_entry_size + 2, 2); }
    unsigned id(size_t i) const { return number(acl_header_size + i * acl_entry_size + 4, 4); }
    // The permissions a named entry or the owning group really gets.
    unsigned mask() const {
        for (size_t i = 0; i < entries; i++)
            if (tag(i) == acl_mask) return perm(i);
        return 7;
    }
};

// 1 with the folder's access list (no entries when it has none beyond its
// mode); 0 when it cannot be read or is not one.
int read_access_list(const char *path, access_list *list) {
    const char *name = "system.posix_acl_access";
    ssize_t size = getxattr(path, name, nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP;
    if (size_t(size) > acl_size_limit) return 0;
    list->bytes = static_cast<unsigned char *>(malloc(size_t(size) + 1));
    if (!list->bytes) return 0;
    const ssize_t got = getxattr(path, name, list->bytes, size_t(size));
    if (got < ssize_t(acl_header_size) || got != size) return 0;
    if ((size_t(got) - acl_header_size) % acl_entry_size != 0) return 0;
    if (list->number(0, 4) != acl_version) return 0;
    const size_t entries = (size_t(got) - acl_header_size) / acl_entry_size;
    for (size_t i = 0; i < entries; i++) {
        const unsigned tag = list->tag(i);
        if (!(tag & acl_known_tags) || (tag & (tag - 1))) return 0;
    }
    list->entries = entries;
    return 1;
}

// Whether the folder's group may write: the mode's group bits are the
// list's mask when it has one, and the group's own entry says the rest.
int group_may_write(const struct stat &info, const access_list &list) {
    if (!(info.st_mode & S_IWGRP)) return 0;
    for (size_t i = 0; i < list.entries; i++)
        if (list.tag(i) == acl_group_obj) return (list.perm(i) & list.mask() & acl_write) != 0;
    return 1;
}

// A named user other than us, or a named group other than our private one,
// that may write.
int access_list_lets_others_write(const access_list &list) {
    const unsigned mask = list.mask();
    for (size_t i = 0; i < list.entries; i++) {
        if (!(list.perm(i) & mask & acl_write)) continue;
        if (list.tag(i) == acl_user && uid_t(list.id(i)) != geteuid()) return 1;
        if (list.tag(i) == acl_group && !is_users_private_group(gid_t(list.id(i)))) return 1;
    }
    return 0;
}

} // namespace

const char *vond_folder_others_may_write(const char *path) {
    struct stat link_info, info;
    if (!path || lstat(path, &link_info) != 0 || stat(path, &info) != 0)
        return vond_folder_not_usable;
    // A link's owner could point it elsewhere.
    if (S_ISLNK(link_info.st_mode) && link_info.st_uid != geteuid())
        return vond_folder_owned_by_other;
    if (!S_ISDIR(info.st_mode)) return vond_folder_not_usable;
    if (info.st_uid != geteuid()) return vond_folder_owned_by_other;
    if (info.st_mode & S_IWOTH) return vond_folder_anyone_writes;
    access_list list;
    // An unreadable list leaves the mode to judge the group first.
    const int list_read = read_access_list(path, &list);
    if (group_may_write(info, list) && !is_users_private_group(info.st_gid))
        return vond_folder_group_shared;
    if (!list_read || access_list_lets_others_write(list)) return vond_folder_access_list_shared;
    return nullptr;
}
