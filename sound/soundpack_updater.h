// The sound pack's updater: a detached background thread that, every so
// often, brings the configuration directory's "soundpack" folder in step with
// the game's web server. It hands the rest of the program nothing but files,
// each renamed into place whole; a sound already loaded stays as it was until
// the next start. A lock file keeps two clients off the same folder.
#pragma once

#include <cstdint>
#include <string>

namespace vond_soundpack {

// Where the files come from. No host: no attempt is ever made.
struct updater_server {
    char host[256];
    int port;
};

// Starts the thread once. With no web server host it starts nothing and
// returns 1. 0 (logged) when the thread could not be started.
int start_updater(const char *web_host, int port);

// The thread's loop; never returns.
void updater_thread(void *);

// One attempt: folder, lock, list, downloads. Returns the pause before the
// next attempt in milliseconds (6 hours after a success, 10 minutes after a
// failure). config_directory must be absolute.
int64_t run_update_attempt(const char *config_directory, const updater_server &server);

// A folder of the pack (soundpack/ or its tmp/) that an attempt refused, for
// the GUI thread to tell the player: its path and the reason in the player's
// words. 1 while one was waiting; every refusal is handed on.
int take_refused_folder(std::string *path, std::string *why);

// Nonzero once an attempt could not save the manifest: the process must end
// with that status. The GUI thread polls it and ends through its countdown.
int updater_exit_status();

// The updater's callbacks.
void updater_message(void *user_data, const char *text);
void updater_progress(void *user_data, double done, double total);
void updater_file_progress(void *user_data, double received, double expected);

// 1 when the first component of where a listed name is kept (empty and "."
// components dropped) is one of the updater's own files or folders or the
// player's custom folder, which the server must never overwrite nor make a
// folder of.
int is_reserved_name(const char *name);

} // namespace vond_soundpack
