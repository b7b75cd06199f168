/*
 * Reads and writes the small one-pair-a-line settings files. Reading opens only a regular file
 * under the size limit and hands each trimmed, non-empty line to the caller's parser. Saving
 * writes the whole text to an atomic file, then finishes it and replaces the path, returning 0 if
 * either step fails. settings_lines_path builds a file's path in the config folder.
 */
#include "client/settings_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/atomic_file.h"
#include "runtime/config_directory.h"
#include "runtime/config_path.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/regular_file.h"

namespace {

// A few short lines: anything larger is not such a file.
const int64_t file_limit = 4096;

} // namespace

void read_settings_lines(const char *path, const std::function<int(const char *line)> &apply) {
    vond_regular_file_failure failure = vond_regular_file_opened;
    FILE *file =
        vond_fopen_regular_file(path, file_limit, vond_regular_file_follow_links, &failure);
    if (!file) return;
    // fgets splits a line longer than 127 characters into several pieces, and apply gets each
    // piece on its own.
    char line[128];
    while (fgets(line, sizeof line, file)) {
        size_t n = strlen(line);
        // Strips both "\n" and "\r\n" endings, so a file with CRLF line ends parses the same. A
        // line holding only an end becomes empty and is skipped.
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        if (n && !apply(line) && debug_log_level > 0)
            vond_client_debug_printf("Ignored the line '%.60s' in '%s': not a setting this "
                                     "client knows.\n",
                                     line, path);
    }
    fclose(file);
}

int save_settings_lines(const char *path, const std::string &content, const char *what) {
    vond_atomic_file file;
    if (!file.open(path, vond_atomic_temp_unique,
                   vond_atomic_follow_link | vond_atomic_spare_read_only |
                       vond_atomic_in_place_if_folder_refuses)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the %s - cannot open '%s': %s.\n", what, path,
                                     strerror(errno));
        return 0;
    }
    file.write(content.data(), content.size());
    // The || stops at a failed finish, so replace is never tried after it.
    if (!file.finish() || !file.replace()) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the %s to '%s'.\n", what, path);
        return 0;
    }
    return 1;
}

int settings_lines_path(const char *name, std::string *path) {
    vond_fixed_string built;
    // When the config directory is unavailable, no path is built and *path is left as it was.
    if (!vond_client_get_config_directory() || !vond_client_config_file_path(name, &built))
        return 0;
    path->assign(built.text());
    return 1;
}
