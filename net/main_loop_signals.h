// The framework's signal handlers: fatal signals, segmentation and
// floating-point faults print a report and end the process with a fixed
// status; SIGALRM is the watchdog. Handlers use only write(2) and _exit.
#pragma once

// Installs every handler in the framework's order; also preloads what
// backtrace() needs so that a crash report allocates nothing.
void vond_server_main_install_signal_handlers();
// Called at the start of every pass.
void vond_server_main_reset_watchdog_count();
