#include "client/view_settings.h"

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

const char *const view_file_name = "view.cfg";

namespace {

// A few short lines: anything larger is not this file.
const int64_t file_limit = 4096;

void apply_line(const char *path, const char *line, view_settings &s) {
    if (!strcmp(line, "live_view 0") || !strcmp(line, "live_view 1")) {
        s.live_view = line[10] - '0';
        return;
    }
    if (debug_log_level > 0)
        vond_client_debug_printf("Ignored the line '%.60s' in '%s': not a setting this client "
                                 "knows.\n",
                                 line, path);
}

} // namespace

view_settings read_view_settings(const char *path) {
    view_settings s;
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

int save_view_settings(const char *path, const view_settings &s) {
    const std::string content = std::string("live_view ") + (s.live_view ? "1" : "0") + "\n";
    vond_atomic_file file;
    if (!file.open(path, vond_atomic_temp_unique,
                   vond_atomic_follow_link | vond_atomic_spare_read_only |
                       vond_atomic_in_place_if_folder_refuses)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the view settings - cannot open '%s': %s.\n",
                                     path, strerror(errno));
        return 0;
    }
    file.write(content.data(), content.size());
    if (!file.finish() || !file.replace()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the view settings to '%s'.\n", path);
        return 0;
    }
    return 1;
}

view_settings load_view_settings() {
    vond_fixed_string path;
    if (!vond_client_get_config_directory() || !vond_client_config_file_path(view_file_name, &path))
        return view_settings();
    return read_view_settings(path.text());
}

int store_view_settings(const view_settings &s) {
    vond_fixed_string path;
    if (!vond_client_get_config_directory() ||
        !vond_client_config_file_path(view_file_name, &path)) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Unable to save the view settings - no config file directory.\n");
        return 0;
    }
    return save_view_settings(path.text(), s);
}
