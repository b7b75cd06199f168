// The table of forked child processes: 32 named slots, filled by
// start_forked_process, written by the SIGCHLD handler and reaped (logged and
// freed) by every main-loop pass.
#pragma once

#include <cstdint>

struct vond_fork_slot {
    int32_t pid;
    int32_t exit_code; // -1 while running
    int32_t signal;    // signal that killed the child, else 0
    char name[64];     // empty = free slot
};

enum { vond_fork_slot_count = 32 };

// 1 in the parent, 0 in the child, -1 on failure (logged). NULL names
// "(unknown)".
int start_forked_process(const char *name);
// Logs and frees the slots of exited children; cheap when none exited.
void vond_fork_table_reap();
// The SIGCHLD handler (installed by the main-loop start-up). It waits for the
// table's own children by pid and leaves every other child to its starter.
void vond_fork_table_child_handler(int signal_number);

int vond_fork_table_is_running(const char *name);
// The slot with this index (0-31) when in use, else NULL.
const vond_fork_slot *vond_fork_table_slot(int index);
int vond_fork_table_used_count();
