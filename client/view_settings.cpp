/*
 * Reads and writes the single live_view setting as one text line. load_view_settings and
 * store_view_settings find the file in the settings folder and give defaults or 0 when there is no
 * folder.
 */
#include "client/view_settings.h"

#include <cstring>
#include <string>

#include "client/settings_lines.h"
#include "runtime/debug_log.h"

const char *const view_file_name = "view.cfg";

namespace {

const char *const what = "view settings";

} // namespace

view_settings read_view_settings(const char *path) {
    view_settings s;
    read_settings_lines(path, [&](const char *line) {
        // Only these two exact lines are taken. Returning 0 reports any other line as not
        // understood, and live_view keeps its default.
        if (strcmp(line, "live_view 0") && strcmp(line, "live_view 1")) return 0;
        // The digit follows the ten characters of "live_view ", so "live_view 1" gives '1' - '0' =
        // 1.
        s.live_view = line[10] - '0';
        return 1;
    });
    return s;
}

int save_view_settings(const char *path, const view_settings &s) {
    return save_settings_lines(path, std::string("live_view ") + (s.live_view ? "1" : "0") + "\n",
                               what);
}

view_settings load_view_settings() {
    std::string path;
    if (!settings_lines_path(view_file_name, &path)) return view_settings();
    return read_view_settings(path.c_str());
}

int store_view_settings(const view_settings &s) {
    std::string path;
    if (!settings_lines_path(view_file_name, &path)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the %s - no config file directory.\n", what);
        return 0;
    }
    return save_view_settings(path.c_str(), s);
}
