// The small settings files of what this client adds beyond the game's own
// settings (accessibility.cfg, view.cfg): one "name value" pair a line, read
// leniently (a line not understood is logged and skipped, so a damaged file
// never stops the client) and saved whole or not at all.
#pragma once

#include <functional>
#include <string>

// Calls apply with each non-empty line of the file at path, line ends gone; a
// line it returns 0 for is logged as not understood. Nothing for a file
// that is missing, not regular or larger than such a file ever is.
void read_settings_lines(const char *path, const std::function<int(const char *line)> &apply);
// 1 when path holds content afterwards; what names the settings in the log.
[[nodiscard]] int save_settings_lines(const char *path, const std::string &content,
                                      const char *what);
// The file's path in the settings folder into *path: 0 when there is none.
[[nodiscard]] int settings_lines_path(const char *name, std::string *path);
