// Opening a file for writing where a FIFO or a device may stand in its
// place (a player's home folder, a name picked in a dialog): the open never
// waits for a reader, and only a regular file is kept. Depends on nothing
// else of the runtime, so that the log itself may use it.
#pragma once

#include <sys/types.h>

// Opens path with flags (O_NOCTTY and O_CLOEXEC added) without waiting on a
// FIFO or a device, and keeps the descriptor only when it is a regular file,
// blocking again. -1 otherwise (errno EINVAL when it is not a regular file).
[[nodiscard]] int vond_open_regular_without_waiting(const char *path, int flags, mode_t mode);
