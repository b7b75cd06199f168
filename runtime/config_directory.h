// The configuration directory: the first of $HOME/.<base>, .<base>,
// /tmp/<base> and <base> that can be created and written (relative ones in
// the working directory) and whose absolute path leaves room for every
// settings path built in it (the working directory readable; the path's
// length plus vond_config_directory_room under PATH_MAX), as every settings
// path is built from that. One the search refused already (the same folder by
// another name) is passed over. Without HOME nothing is tried. Also
// remembers the start-up working directory.
#pragma once

#include <climits>
#include <cstddef>

// The folder inside it that holds a settings file for each character.
constexpr char vond_character_folder[] = "char_configs";
// The longest path the client builds inside the configuration directory,
// past the directory's own: a file in the character folder whose name is as
// long as a file system takes one (a character's file, "<name>.cfg", may be
// that long). The saves' and the probes' names are shorter. A sound pack's
// name may be longer: the updater skips one that does not fit, which loses
// that sound only, where room for it here would refuse folders that hold
// everything else.
constexpr size_t vond_config_directory_room = 1 + sizeof vond_character_folder - 1 + 1 + NAME_MAX;

// 1 when a directory was chosen; 0 (logged) otherwise, NULL base included.
int vond_client_set_up_config_directory(const char *base_name);
// Creates (mode 0700) and write-probes one candidate. 1 or 0; 0 also for a
// directory someone else may write to (vond_folder_others_may_write; an
// existing one is not probed then), logged with the reason.
int vond_client_check_config_directory(const char *path);
// The same check for a folder inside the configuration directory, each time
// it is used: a missing one is made and probed; an existing one must be a
// directory (not a link: nothing there is ever one) that is ours alone and
// that its owner's mode bits and the system let us write into.
int vond_client_check_config_subdirectory(const char *path);
// The same; on a refusal *why (when given) is the reason in the words the
// player is told, e.g. "another user owns it", "it is a symbolic link" or
// "its group includes other users"; meaningless on success.
int vond_client_check_config_subdirectory(const char *path, const char **why);
// The chosen path, exactly as tried, or NULL before a successful set-up.
const char *vond_client_get_config_directory();
// When a set-up chose anything but $HOME/.<base>: one sentence for the
// player naming the folder used (by its absolute path) and why the home one
// was not (also logged at set-up); a name over 240 characters keeps only its
// ends. NULL otherwise.
const char *vond_client_config_directory_notice();
// Records the start-up directory, then changes into the chosen one. 1 when
// the process is now in it.
int vond_client_cd_to_config_directory();
// The working directory at the first call, however long ("" if it could not
// be read).
const char *vond_client_get_startup_directory();
