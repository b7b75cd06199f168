// A write past the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ, whose
// default ends the process. The program ignores it from start-up, so such a
// write fails with EFBIG and every writer takes its own failure path: a save
// keeps the old file, a download counts as failed, the debug log misses lines.
#pragma once

#include <signal.h>

// Ignores SIGXFSZ for the whole process, first thing at start-up (the main
// loop's start-up does it again for programs that start there).
void vond_ignore_file_size_signal();

// Adds the signals the program ignores to set, for a program it starts: an
// ignored signal stays ignored across exec, so the child resets these.
void vond_add_ignored_signals(sigset_t *set);
