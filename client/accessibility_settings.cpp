/*
 * Reads and writes the two screen-reader settings as "name value" lines through the shared
 * settings-line reader and saver. Reading starts from the struct's defaults and lets apply_line
 * change a field only for a line it recognises. Saving always writes both lines from the struct.
 * The folder-based pair finds the path first, and gives defaults or 0 when there is no settings
 * folder.
 */
#include "client/accessibility_settings.h"

#include <cstring>
#include <string>

#include "client/settings_lines.h"
#include "runtime/debug_log.h"

const char *const accessibility_file_name = "accessibility.cfg";

namespace {

const char *const mode_words[] = {"follow", "on", "off"};
const char *const what = "screen-reader settings";

// Returns 1 when the line set a field and 0 when it was not understood, leaving s untouched.
int apply_line(const char *line, accessibility_settings &s) {
    if (!strncmp(line, "screen_reader ", 14)) {
        // The index into mode_words is the screen_reader_setting value, so "screen_reader off"
        // gives 2.
        for (int i = 0; i < 3; i++)
            if (!strcmp(line + 14, mode_words[i])) {
                s.screen_reader = i;
                return 1;
            }
    } else if (!strcmp(line, "speak_echo 0") || !strcmp(line, "speak_echo 1")) {
        // Only the two exact lines get here, so index 11, just after "speak_echo ", holds '0' or
        // '1'.
        s.speak_echo = line[11] - '0';
        return 1;
    }
    return 0;
}

} // namespace

accessibility_settings read_accessibility_settings(const char *path) {
    accessibility_settings s;
    read_settings_lines(path, [&](const char *line) { return apply_line(line, s); });
    return s;
}

int save_accessibility_settings(const char *path, const accessibility_settings &s) {
    // A mode outside 0 to 2 is written as "follow", so mode_words is never read past its three
    // words.
    const int mode = s.screen_reader >= 0 && s.screen_reader <= 2 ? s.screen_reader : 0;
    const std::string content = std::string("screen_reader ") + mode_words[mode] + "\nspeak_echo " +
                                (s.speak_echo ? "1" : "0") + "\n";
    return save_settings_lines(path, content, what);
}

accessibility_settings load_accessibility_settings() {
    std::string path;
    if (!settings_lines_path(accessibility_file_name, &path)) return accessibility_settings();
    return read_accessibility_settings(path.c_str());
}

int store_accessibility_settings(const accessibility_settings &s) {
    std::string path;
    if (!settings_lines_path(accessibility_file_name, &path)) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to save the %s - no config file directory.\n", what);
        return 0;
    }
    return save_accessibility_settings(path.c_str(), s);
}
