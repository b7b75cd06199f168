// The screen-reader settings, kept in "accessibility.cfg" in the settings
// folder, apart from the files of the game's own settings. One "name value"
// pair a line; an unknown name or value is logged and left at its default, so
// a damaged file never stops the client. Saved whole or not at all.
#pragma once

enum screen_reader_setting {
    // As the desktop's screen reader is (the accessibility bus says).
    screen_reader_follow = 0,
    screen_reader_on = 1,
    screen_reader_off = 2,
};

struct accessibility_settings {
    int screen_reader = screen_reader_follow;
    // The player's own commands, as the main output echoes them.
    int speak_echo = 0;
};

extern const char *const accessibility_file_name;

// The settings in path; defaults for what is missing or not understood.
accessibility_settings read_accessibility_settings(const char *path);
// 1 when path holds settings afterwards.
[[nodiscard]] int save_accessibility_settings(const char *path, const accessibility_settings &s);

// Both in the settings folder; 0 (and defaults) when there is none.
accessibility_settings load_accessibility_settings();
int store_accessibility_settings(const accessibility_settings &s);
