#include "runtime/config_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "runtime/app_callbacks.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/mutex.h"

namespace {

char *config_directory = nullptr;
char *startup_directory = nullptr;
vond_mutex startup_mutex;

void log_with_path(const char *head, const char *path, const char *tail, int bits) {
    vond_fixed_string line;
    line.assign(head);
    line.append(path);
    line.append(tail);
    library_log_message(line.text(), bits, vond_log_config_directory);
}

// A candidate that did not fit would name some other directory: it fails.
int check_candidate(const vond_fixed_string &candidate) {
    if (candidate.length() >= vond_fixed_string::capacity) {
        log_with_path("Checking config directory: ", candidate.text(), " [FAIL]", 256);
        return 0;
    }
    return vond_client_check_config_directory(candidate.text());
}

// A directory someone else owns or may write to (a /tmp candidate made by
// another user, say) would let them read our files or plant links in it.
// A link itself must be ours too, or its owner could point it elsewhere.
int is_ours_alone(const char *path) {
    struct stat link_info, info;
    if (lstat(path, &link_info) != 0 || stat(path, &info) != 0) return 0;
    if (S_ISLNK(link_info.st_mode) && link_info.st_uid != geteuid()) return 0;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           !(info.st_mode & (S_IWGRP | S_IWOTH));
}

} // namespace

int vond_client_check_config_directory(const char *path) {
    if (!path) return 0;
    // One that exists already is judged before anything is written into it.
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
    return ok;
}

int vond_client_check_config_subdirectory(const char *path) {
    if (!path) return 0;
    struct stat info;
    if (lstat(path, &info) != 0) return vond_client_check_config_directory(path);
    // The write that follows proves an existing one writeable.
    if (S_ISDIR(info.st_mode) && is_ours_alone(path)) return 1;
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
    for (auto &head : heads) {
        vond_fixed_string candidate;
        candidate.assign(head[0]);
        candidate.append(head[1]);
        candidate.append(base_name);
        if (!check_candidate(candidate)) continue;
        safe_free(&config_directory);
        config_directory = safe_strdup(candidate.text());
        log_with_path("vond_client_set_up_config_directory() - got final config directory '",
                      config_directory, "'", 256);
        return 1;
    }
    library_log_message(
        "vond_client_set_up_config_directory() - Giving up.  Cannot create config directory.",
        vond_log_failure, vond_log_config_directory);
    return 0;
}

const char *vond_client_get_config_directory() {
    return config_directory;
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
