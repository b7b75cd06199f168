// What the player keeps beyond the records: a log of every session, the
// command history between runs, and when the window asks for attention.
// They live in "keeping.cfg" in the configuration directory, an XML file of
// their own saved as the other settings files are. All off by default but
// the attention, which comes on channel lines and tells. GUI thread.
#pragma once

#include <string>

enum keeping_attention {
    attention_never = 0,
    attention_channels_and_tells = 1,
    attention_any_text = 2,
};

struct keeping_settings {
    int log_every_session = 0;
    int keep_command_history = 0;
    int attention = attention_channels_and_tells;
};

// The file's name in the configuration directory.
extern const char keeping_file_name[];

// The file's content for settings.
std::string keeping_file_content(const keeping_settings &settings);
// Reads path into *settings; values out of range keep their default. 1 when
// it was read whole; 0 when missing or damaged (a damaged one is noted, and
// kept aside by the next save).
int load_keeping_settings(const char *path, keeping_settings *settings);
// Saves settings at path. 1 when the file holds them.
int save_keeping_settings(const char *path, const keeping_settings &settings);
