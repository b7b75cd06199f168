// Folders inside the configuration directory (char_configs, the sound pack's)
// that were refused: another user owns one, or others may write to it. The
// player is told once a run for each, on standard output and in the main
// output, which folder it is, why, and what is not kept or fetched. So are
// character files a save passes over, whose settings of this run are lost.
// GUI thread.
#pragma once

#include <string>

// What the player loses with each folder.
extern const char *const characters_not_kept;
extern const char *const sound_pack_not_updated;

// The first time this run that path is refused: the sentence goes to
// standard output and the debug log now, and to the main output at its next
// tick. Later calls for the same path say nothing.
void tell_refused_folder(const char *path, const char *why, const char *what_is_lost);

// A save passed over path, the file of the character name, as this run did
// not read it: the first time this run for path, the player is told (as of
// a refused folder) that the settings name has in this run are not kept.
void tell_unsaved_character_file(const char *path, const char *name);

// char_configs at path, checked as every use of it is; a refusal is told.
// 1 when it may be used.
int character_folder_accepted(const char *path);

// The sentences the main output has not shown yet (the updater thread's
// refusals taken first), each with its line feed; then none until the next.
std::string take_unshown_folder_notices();
