// The settings of how the main output is viewed, kept in "view.cfg" in the
// settings folder, apart from the files of the game's own settings. One
// "name value" pair a line; an unknown name or value is logged and left at
// its default, so a damaged file never stops the client. Saved whole or not
// at all.
#pragma once

struct view_settings {
    // While reading back, a strip at the foot keeps showing the newest text.
    int live_view = 0;
};

extern const char *const view_file_name;

// The settings in path; defaults for what is missing or not understood.
view_settings read_view_settings(const char *path);
// 1 when path holds the settings afterwards.
[[nodiscard]] int save_view_settings(const char *path, const view_settings &s);

// Both in the settings folder; 0 (and defaults) when there is none.
view_settings load_view_settings();
int store_view_settings(const view_settings &s);
