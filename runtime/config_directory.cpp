#include "runtime/config_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/app_callbacks.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"
#include "runtime/folder_writers.h"
#include "runtime/log_sink.h"
#include "runtime/mutex.h"

namespace {

char *config_directory = nullptr;
char *config_directory_notice = nullptr;
char *startup_directory = nullptr;
vond_mutex startup_mutex;

void log_with_path(const char *head, const char *path, const char *tail, int bits) {
    vond_fixed_string line;
    line.assign(head);
    line.append(path);
    line.append(tail);
    library_log_message(line.text(), bits, vond_log_config_directory);
}

// Why a candidate could not be used, in the words the player is told (the
// folder's own faults come from vond_folder_others_may_write).
const char *const missing_reason = "it does not exist and cannot be made";
const char *const too_long_reason = "its name is too long";
const char *const start_folder_unreadable_reason =
    "the path of the folder the client was started from cannot be read";

void log_refusal(const char *path, const char *why) {
    vond_fixed_string tail;
    tail.assign("': ");
    tail.append(why);
    tail.append(".");
    log_with_path("Refusing config directory '", path, tail.text(), 16);
}

// vond_client_check_config_directory, with the reason for a failure.
int check_directory(const char *path, const char **why) {
    // One that exists already is judged before anything is written into it.
    struct stat info;
    const int existed = lstat(path, &info) == 0;
    const char *refused =
        vond_path_is_directory(path) ? vond_folder_others_may_write(path) : nullptr;
    int ok = !refused && vond_create_and_check_writeable_directory(path, 0700, nullptr);
    if (ok) refused = vond_folder_others_may_write(path);
    if (refused) {
        ok = 0;
        log_refusal(path, refused);
    }
    log_with_path("Checking config directory: ", path, ok ? "" : " [FAIL]", 256);
    *why = refused ? refused : existed ? vond_folder_not_usable : missing_reason;
    return ok;
}

// name inside folder, without the doubled slash a folder of "/" (or one
// written with a slash at its end) would give. A heap copy; NULL without
// memory.
char *joined_path(const char *folder, const char *name) {
    size_t keep = strlen(folder);
    while (keep > 0 && folder[keep - 1] == '/')
        keep--;
    const size_t name_length = strlen(name);
    char *path = static_cast<char *>(malloc(keep + 1 + name_length + 1));
    if (!path) return nullptr;
    memcpy(path, folder, keep);
    path[keep] = '/';
    memcpy(path + keep + 1, name, name_length + 1);
    return path;
}

// The working folder, however long its name; NULL when it cannot be had (a
// folder above it that the user may not read, say). A heap copy.
char *working_folder() {
    for (size_t size = 4096; size <= (1u << 20); size *= 2) {
        char *name = static_cast<char *>(malloc(size));
        if (!name) return nullptr;
        if (vond_getcwd(name, size)) return name;
        free(name);
        if (errno != ERANGE) return nullptr;
    }
    return nullptr;
}

// A candidate cut to fit its buffer would name some other folder; it is
// longer than any path the system takes, so it reads as too long.
static_assert(PATH_MAX < vond_fixed_string::capacity, "a cut candidate must be too long");

// The candidate as the absolute path that every settings path is built
// from (a heap copy); NULL, with *why, when the start folder cannot be read
// (or without memory).
char *absolute_candidate(const char *candidate, const char **why) {
    const int relative = candidate[0] != '/';
    char *here = relative ? working_folder() : nullptr;
    if (relative && !here) {
        *why = start_folder_unreadable_reason;
        return nullptr;
    }
    char *absolute = relative ? joined_path(here, candidate) : strdup(candidate);
    free(here);
    if (!absolute) *why = too_long_reason;
    return absolute;
}

// Whether a path built in the folder at absolute would reach PATH_MAX. Such
// a folder could be made and probed, but what the client keeps in it could
// not all be saved.
int leaves_no_room(const char *absolute) {
    return strlen(absolute) + vond_config_directory_room >= size_t(PATH_MAX);
}

// The folders a search has found unusable: started from HOME, ".<base>" is
// "$HOME/.<base>" again and is not refused twice. One that exists is known
// by device and inode, whatever its name. One that does not (missing, or
// its name too long to look at) is known by the folder it would be in and
// its name there, or else by its absolute path.
struct refused_folders {
    struct refused {
        int exists = 0, in_known_folder = 0;
        struct stat info = {}; // of the thing, or of the folder it would be in
        std::string name, absolute;
    };
    refused seen[4];
    int count = 0;

    static refused identify(const char *path, const char *absolute) {
        refused found;
        found.absolute = absolute ? absolute : "";
        found.exists = lstat(path, &found.info) == 0;
        if (found.exists) return found;
        const char *slash = strrchr(path, '/');
        const std::string folder = !slash          ? "."
                                   : slash == path ? "/"
                                                   : std::string(path, size_t(slash - path));
        found.name = slash ? slash + 1 : path;
        found.in_known_folder = stat(folder.c_str(), &found.info) == 0;
        return found;
    }
    static int same(const refused &a, const refused &b) {
        const int same_inode = a.info.st_dev == b.info.st_dev && a.info.st_ino == b.info.st_ino;
        if (a.exists || b.exists) return a.exists && b.exists && same_inode;
        if (a.in_known_folder && b.in_known_folder && same_inode && a.name == b.name) return 1;
        return !a.absolute.empty() && a.absolute == b.absolute;
    }
    void add(const char *path, const char *absolute) {
        if (count < 4) seen[count++] = identify(path, absolute);
    }
    int holds(const char *path, const char *absolute) const {
        const refused candidate = identify(path, absolute);
        for (int i = 0; i < count; i++)
            if (same(seen[i], candidate)) return 1;
        return 0;
    }
};

// Checks one candidate of a search: 1 with *absolute set (a heap copy) when
// it is usable; otherwise 0 with *why, and an unusable one is remembered.
int check_candidate(const char *candidate, refused_folders *refused, char **absolute,
                    const char **why) {
    *absolute = absolute_candidate(candidate, why);
    if (refused->holds(candidate, *absolute)) {
        log_with_path("Checking config directory: ", candidate, " [FAIL]", 256);
    } else if (!*absolute || leaves_no_room(*absolute)) {
        if (*absolute) *why = too_long_reason;
        log_with_path("Checking config directory: ", candidate, " [FAIL]", 256);
        log_refusal(candidate, *why);
        refused->add(candidate, *absolute);
    } else if (check_directory(candidate, why)) {
        return 1;
    } else {
        refused->add(candidate, *absolute);
    }
    safe_free(absolute);
    return 0;
}

// A folder's name as the player reads it: a long one keeps its first and
// last 100 bytes around "...", cut between characters, so the sentence
// around it always fits and ends whole.
void append_shortened(vond_fixed_string *out, const char *name) {
    const size_t length = strlen(name), keep = 100;
    if (length <= 240) {
        out->append(name);
        return;
    }
    auto inside_character = [&](size_t at) {
        return (static_cast<unsigned char>(name[at]) & 0xc0) == 0x80;
    };
    size_t head = keep, tail = length - keep;
    while (head > 0 && inside_character(head))
        head--;
    while (tail < length && inside_character(tail))
        tail++;
    for (size_t at = 0; at < head; at++)
        out->append_char(name[at]);
    out->append("...");
    out->append(name + tail);
}

// The player is told when the settings are not where they look for them:
// which folder holds them (by its absolute path, a relative one too: the
// player did not choose where the client was started from), why not the
// home one, and that a folder under /tmp may go with a restart.
void note_where_settings_are_kept(const char *used, const char *home_candidate, const char *why) {
    safe_free(&config_directory_notice);
    if (!why) return;
    vond_fixed_string notice;
    notice.assign("Your settings are kept in '");
    append_shortened(&notice, used);
    notice.append("', not in '");
    append_shortened(&notice, home_candidate);
    notice.append("': ");
    notice.append(why);
    notice.append(".");
    if (strncmp(used, "/tmp/", 5) == 0)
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
    *why = vond_folder_not_usable;
    if (!path) return 0;
    struct stat info;
    if (lstat(path, &info) != 0) return check_directory(path, why);
    if (!S_ISDIR(info.st_mode)) {
        // The log tells a file from a device; the player needs only to know
        // it is no folder.
        const int link = S_ISLNK(info.st_mode);
        log_refusal(path, link ? vond_folder_is_link : "it is not a directory");
        *why = link ? vond_folder_is_link : vond_folder_not_usable;
        return 0;
    }
    const char *refused = vond_folder_others_may_write(path);
    // Ours, and files must be made in it: a new character's, a temporary to
    // rename over one, a kept copy. Its owner's write bit decides for root
    // too: a player who cleared it (mode 0500) keeps the folder as it is, as
    // a file made read-only is spared; a read-only mount refuses everyone.
    const mode_t owner_writes = S_IWUSR | S_IXUSR;
    if (!refused && ((info.st_mode & owner_writes) != owner_writes ||
                     faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) != 0))
        refused = vond_folder_not_usable;
    if (!refused) return 1;
    *why = refused;
    log_refusal(path, refused);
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
    vond_fixed_string dot_base, tmp_base;
    dot_base.assign(".");
    dot_base.append(base_name);
    tmp_base.assign("/tmp/");
    tmp_base.append(base_name);
    char *home_candidate = joined_path(home, dot_base.text());
    const char *candidates[] = {home_candidate, dot_base.text(), tmp_base.text(), base_name};
    const char *home_failure = nullptr;
    refused_folders refused;
    for (const char *candidate : candidates) {
        const char *why = too_long_reason;
        char *absolute = nullptr;
        const int usable = candidate && check_candidate(candidate, &refused, &absolute, &why);
        if (candidate == home_candidate && !usable) home_failure = why;
        if (!usable) continue;
        safe_free(&config_directory);
        config_directory = safe_strdup(candidate);
        log_with_path("vond_client_set_up_config_directory() - got final config directory '",
                      config_directory, "'", 256);
        note_where_settings_are_kept(absolute, home_candidate ? home_candidate : "", home_failure);
        free(absolute);
        free(home_candidate);
        return 1;
    }
    free(home_candidate);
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
        startup_directory = working_folder();
        if (!startup_directory) startup_directory = safe_strdup("");
    }
    return startup_directory;
}
