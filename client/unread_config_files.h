// Settings files that could not be read whole in this run (cut short, a bad
// XML header, nesting too deep, a FIFO, another character's name, ...) and
// the copies kept of them. Nothing on disk changes as they are read; before
// a save writes over one (or the move of an old-style file removes it), it
// is kept once under a name of its own:
//   "<file>.bad", then "<file>.bad.1" to "<file>.bad.9",
// the file's name cut short where the whole would be too long a name.
// A kept copy is never replaced: once every name is taken the oldest copies
// stay and the file is not saved over. A link to a regular file that the
// save writes through stays a link, and a copy of its target's bytes is kept
// beside it; anything else (a plain file, a FIFO, a link to one) is moved
// aside itself. GUI thread.
#pragma once

#include <cstdint>

// A settings file larger than this is not read (room for tens of thousands
// of character records in an older system file), nor copied to be kept.
const int64_t max_config_file_size = 64ll << 20;
// The kept-copy names of one file.
const int max_kept_copies = 10;

// path could not be read whole, for the reason why (a static text).
void note_unread_file(const char *path, const char *why);
// After a failed open: a file that is there, but cannot be read.
void note_unopened_file(const char *path);
// Before path is written (or, with removing, removed): keeps it if it was
// not read whole. 0 when it could not be kept, and path must stay as it is.
int keep_unread_file(const char *path, int removing);
// Forgets every file noted (a fresh start of the records).
void forget_unread_config_files();
