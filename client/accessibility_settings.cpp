#include "client/accessibility_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/atomic_file.h"
#include "runtime/config_directory.h"
#include "runtime/config_path.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/regular_file.h"

const char *const accessibility_file_name = "accessibility.cfg";

namespace {

// A few short lines: anything larger is not this file.
const int64_t file_limit = 4096;

const char *const mode_words[] = {"follow", "on", "off"};

void complain(const char *path, const char *line) {
    if (debug_log_level > 0)
        vond_client_debug_printf("Ignored the line '%.60s' in '%s': not a setting this client "
                                 "knows.\n",
                                 line, path);
}

void apply_line(const char *path, const char *line, accessibility_settings &s) {
    if (!strncmp(line, "screen_reader ", 14)) {
        for (int i = 0; i < 3; i++)
            if (!strcmp(line + 14, mode_words[i])) {
                s.screen_reader = i;
                return;
            }
    } else if (!strcmp(line, "speak_echo 0") || !strcmp(line, "speak_echo 1")) {
        s.speak_echo = line[11] - '0';
        return;
    }
    complain(path, line);
}

} // namespace

accessibility_settings read_accessibility_settings(const char *path) {
    accessibility_settings s;
    vond_regular_file_failure failure = vond_regular_file_opened;
    FILE *file =
        vond_fopen_regular_file(path, file_limit, vond_regular_file_follow_links, &failure);
    if (!file) return s;
    char line[128];
    while (fgets(line, sizeof line, file)) {
        size_t n = strlen(line);
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        if (n) apply_line(path, line, s);
    }
    fclose(file);
    return s;
}

int save_accessibility_settings(const char *path, const accessibility_settings &s) {
    const int mode = s.screen_reader >= 0 && s.screen_reader <= 2 ? s.screen_reader : 0;
    const std::string content = std::string("screen_reader ") + mode_words[mode] + "\nspeak_echo " +
                                (s.speak_echo ? "1" : "0") + "\n";
    vond_atomic_file file;
    if (!file.open(path, vond_atomic_temp_unique,
                   vond_atomic_follow_link | vond_atomic_spare_read_only |
                       vond_atomic_in_place_if_folder_refuses)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the screen-reader settings - cannot open "
                                     "'%s': %s.\n",
                                     path, strerror(errno));
        return 0;
    }
    file.write(content.data(), content.size());
    if (!file.finish() || !file.replace()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the screen-reader settings to '%s'.\n", path);
        return 0;
    }
    return 1;
}

accessibility_settings load_accessibility_settings() {
    vond_fixed_string path;
    if (!vond_client_get_config_directory() ||
        !vond_client_config_file_path(accessibility_file_name, &path))
        return accessibility_settings();
    return read_accessibility_settings(path.text());
}

int store_accessibility_settings(const accessibility_settings &s) {
    vond_fixed_string path;
    if (!vond_client_get_config_directory() ||
        !vond_client_config_file_path(accessibility_file_name, &path)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the screen-reader settings - no config file "
                                     "directory.\n");
        return 0;
    }
    return save_accessibility_settings(path.text(), s);
}
