// Where signal-safe printing goes: the main logfile's descriptor, or standard
// output while it is -1.
#pragma once

void vond_server_main_set_safe_output_fd(int fd);
// backtrace() allocates on its first call; call this before any handler may.
void vond_server_main_preload_backtrace();
