#include "runtime/config_directory.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/app_callbacks.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/mutex.h"

namespace {

char *config_directory = nullptr;
char *config_directory_notice = nullptr;
char *startup_directory = nullptr;
vond_mutex startup_mutex;
vond_mutex user_database_mutex;

void log_with_path(const char *head, const char *path, const char *tail, int bits) {
    vond_fixed_string line;
    line.assign(head);
    line.append(path);
    line.append(tail);
    library_log_message(line.text(), bits, vond_log_config_directory);
}

// Why a candidate could not be used, in the words the player is told.
const char *const refused_reason = "another user owns it or others can write to it";
const char *const missing_reason = "it does not exist and cannot be made";
const char *const unusable_reason = "it is not a folder the client can write to";
const char *const too_long_reason = "its name is too long";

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

// Nobody but uid has gid as primary group. Anything unreadable counts as
// somebody.
int no_other_user_has_primary(gid_t gid, uid_t uid) {
    database_buffer buffer;
    if (!buffer.grow()) return 0;
    int alone = 1;
    setpwent();
    for (;;) {
        struct passwd entry, *found = nullptr;
        int error = getpwent_r(&entry, buffer.data, buffer.size, &found);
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

// Systems with a umask of 002 give each user a group of their own and make
// folders that group may write: the user's primary group, named like the
// user, with no one else in it. Writes by such a group are the user's own.
int is_users_private_group(gid_t gid) {
    vond_mutex_lock hold(user_database_mutex);
    const uid_t uid = geteuid();
    database_buffer user_buffer, group_buffer;
    struct passwd user_entry, *user = nullptr;
    int error = ERANGE;
    while (error == ERANGE && user_buffer.grow())
        error = getpwuid_r(uid, &user_entry, user_buffer.data, user_buffer.size, &user);
    if (error != 0 || !user || user->pw_gid != gid) return 0;
    struct group group_entry, *group = nullptr;
    error = ERANGE;
    while (error == ERANGE && group_buffer.grow())
        error = getgrgid_r(gid, &group_entry, group_buffer.data, group_buffer.size, &group);
    if (error != 0 || !group || strcmp(group->gr_name, user->pw_name) != 0) return 0;
    for (char **member = group->gr_mem; *member; member++)
        if (strcmp(*member, user->pw_name) != 0) return 0;
    return no_other_user_has_primary(gid, uid);
}

// A directory someone else owns or may write to (a /tmp candidate made by
// another user, say) would let them read our files or plant links in it.
// A link itself must be ours too, or its owner could point it elsewhere.
int is_ours_alone(const char *path) {
    struct stat link_info, info;
    if (lstat(path, &link_info) != 0 || stat(path, &info) != 0) return 0;
    if (S_ISLNK(link_info.st_mode) && link_info.st_uid != geteuid()) return 0;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & S_IWOTH)) return 0;
    return !(info.st_mode & S_IWGRP) || is_users_private_group(info.st_gid);
}

// vond_client_check_config_directory, with the reason for a failure.
int check_directory(const char *path, const char **why) {
    // One that exists already is judged before anything is written into it.
    struct stat info;
    const int existed = lstat(path, &info) == 0;
    int refused = vond_path_is_directory(path) && !is_ours_alone(path);
    int ok = !refused && vond_create_and_check_writeable_directory(path, 0700, nullptr);
    if (ok && !is_ours_alone(path)) {
        refused = 1;
        ok = 0;
    }
    if (refused)
        log_with_path("Refusing config directory '", path,
                      "': another user owns it or others can write to it.", 16);
    log_with_path("Checking config directory: ", path, ok ? "" : " [FAIL]", 256);
    *why = refused ? refused_reason : existed ? unusable_reason : missing_reason;
    return ok;
}

// A candidate that did not fit would name some other directory: it fails.
int check_candidate(const vond_fixed_string &candidate, const char **why) {
    if (candidate.length() >= vond_fixed_string::capacity) {
        log_with_path("Checking config directory: ", candidate.text(), " [FAIL]", 256);
        *why = too_long_reason;
        return 0;
    }
    return check_directory(candidate.text(), why);
}

// The player is told when the settings are not where they look for them:
// which folder holds them, why not the home one, and that a folder under
// /tmp may go with a restart.
void note_where_settings_are_kept(const char *chosen, const char *home_candidate, const char *why) {
    safe_free(&config_directory_notice);
    if (!why) return;
    // A relative one is named in full: the player did not choose where the
    // client was started from.
    vond_fixed_string used;
    if (chosen[0] != '/') {
        char here[4096];
        if (vond_getcwd(here, sizeof here)) used.assign(here);
        used.append("/");
    }
    used.append(chosen);
    vond_fixed_string notice;
    notice.assign("Your settings are kept in '");
    notice.append(used.text());
    notice.append("', not in '");
    notice.append(home_candidate);
    notice.append("': ");
    notice.append(why);
    notice.append(".");
    if (strncmp(used.text(), "/tmp/", 5) == 0)
        notice.append(" A restart of the machine may clear '/tmp'.");
    config_directory_notice = safe_strdup(notice.text());
    library_log_message(config_directory_notice, vond_log_failure, vond_log_config_directory);
}

} // namespace

int vond_client_check_config_directory(const char *path) {
    if (!path) return 0;
    const char *why = nullptr;
    return check_directory(path, &why);
}

int vond_client_check_config_subdirectory(const char *path) {
    return vond_client_check_config_subdirectory(path, nullptr);
}

int vond_client_check_config_subdirectory(const char *path, const char **why) {
    const char *ignored = nullptr;
    if (!why) why = &ignored;
    *why = unusable_reason;
    if (!path) return 0;
    struct stat info;
    if (lstat(path, &info) != 0) return check_directory(path, why);
    // The write that follows proves an existing one writeable.
    if (S_ISDIR(info.st_mode) && is_ours_alone(path)) return 1;
    if (S_ISDIR(info.st_mode)) *why = refused_reason;
    log_with_path("Refusing config directory '", path,
                  S_ISLNK(info.st_mode)   ? "': it is a symbolic link."
                  : S_ISDIR(info.st_mode) ? "': another user owns it or others can write to it."
                                          : "': it is not a directory.",
                  16);
    return 0;
}

int vond_client_set_up_config_directory(const char *base_name) {
    if (!base_name) return 0;
    if (config_directory) {
        library_log_message("Error in vond_client_set_up_config_directory(), attempt to change "
                            "config directory path after initial configuration.",
                            vond_log_misuse, vond_log_config_directory);
        vond_fixed_string line;
        line.assign("Old path '");
        line.append(config_directory);
        line.append("', new base name '");
        line.append(base_name);
        line.append("'");
        library_log_message(line.text(), vond_log_progress, vond_log_config_directory);
    }
    const char *home = getenv("HOME");
    if (!home) {
        library_log_message("Error in vond_client_set_up_config_directory(), unable to fetch home "
                            "directory - please set HOME environment variable and restart.",
                            vond_log_misuse, vond_log_config_directory);
        return 0;
    }
    const char *heads[4][2] = {{home, "/."}, {"", "."}, {"", "/tmp/"}, {"", ""}};
    vond_fixed_string home_candidate;
    const char *home_failure = nullptr;
    for (auto &head : heads) {
        vond_fixed_string candidate;
        candidate.assign(head[0]);
        candidate.append(head[1]);
        candidate.append(base_name);
        const char *why = nullptr;
        const int usable = check_candidate(candidate, &why);
        if (&head == &heads[0]) {
            home_candidate.assign(candidate.text());
            if (!usable) home_failure = why;
        }
        if (!usable) continue;
        safe_free(&config_directory);
        config_directory = safe_strdup(candidate.text());
        log_with_path("vond_client_set_up_config_directory() - got final config directory '",
                      config_directory, "'", 256);
        note_where_settings_are_kept(config_directory, home_candidate.text(), home_failure);
        return 1;
    }
    safe_free(&config_directory_notice);
    library_log_message(
        "vond_client_set_up_config_directory() - Giving up.  Cannot create config directory.",
        vond_log_failure, vond_log_config_directory);
    return 0;
}

const char *vond_client_get_config_directory() {
    return config_directory;
}

const char *vond_client_config_directory_notice() {
    return config_directory_notice;
}

int vond_client_cd_to_config_directory() {
    if (!config_directory) return 0;
    vond_client_get_startup_directory();
    if (chdir(config_directory) == 0) return 1;
    switch (errno) {
    case EACCES:
        library_log_message(
            "Error in vond_client_cd_to_config_directory(), failed due to access permissions.",
            vond_log_misuse, vond_log_config_directory);
        break;
    case ENOTDIR:
        library_log_message(
            "Error in vond_client_cd_to_config_directory(), target path is not a directory.",
            vond_log_misuse, vond_log_config_directory);
        break;
    case ENOENT:
        library_log_message(
            "Error in vond_client_cd_to_config_directory(), target path does not exist.",
            vond_log_misuse, vond_log_config_directory);
        break;
    default:
        break;
    }
    return 0;
}

const char *vond_client_get_startup_directory() {
    vond_mutex_lock hold(startup_mutex);
    if (!startup_directory) {
        char buf[4096];
        buf[0] = 0;
        if (!getcwd(buf, sizeof buf)) buf[0] = 0;
        startup_directory = safe_strdup(buf);
    }
    return startup_directory;
}
