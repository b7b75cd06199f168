// The command history of play kept between runs, one file per character:
// "history/<name>.cfg" in the configuration directory, an XML file holding
// the character's name and the sent lines newest first, as the input line
// keeps them. Read at login, saved with the settings. GUI thread.
#pragma once

#include <string>
#include <vector>

// At most this many lines are kept: the input line's slots for sent lines.
const int kept_history_lines = 98;
// A kept line is shorter than this, as a stored one is.
const int kept_history_line_limit = 10000;

// The file's content for name's lines (newest first; past the bound, or too
// long, or holding a byte outside 32-126, a line is left out).
std::string kept_history_content(const char *name, const std::vector<std::string> &lines);
// Reads name's lines from path. 1 when it was read whole; 0 when missing or
// damaged (lines empty then; a damaged file is noted and kept aside by the
// next save).
int load_kept_history(const char *path, const char *name, std::vector<std::string> *lines);
// Saves name's lines at path. 1 when the file holds them.
int save_kept_history(const char *path, const char *name, const std::vector<std::string> &lines);

// The folder, checked as every folder of the settings is (made when
// missing, refused and told once when another may write to it), and name's
// file in it. 0 when it may not be used, or name is not a plain name.
int kept_history_path(const char *name, std::string *path);
