// Starts a program with its standard output and error going to one file.
#pragma once

#include <fcntl.h>
#include <spawn.h>

#include <string>

#include "tests/support/own_session.h"

// argv[0] is found on this process's search path; output is made afresh
// (mode 0600). It runs in a session of its own (own_session). The pid, or
// -1 when it cannot start.
inline pid_t spawn_to_file(char *const argv[], char *const envp[], const std::string &output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const own_session session;
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, session.get(), argv, envp)) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
