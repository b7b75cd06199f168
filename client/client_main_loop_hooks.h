// The client's side of the main-loop framework's hooks (the ones it leaves
// out do nothing), and the section names its crash and stall reports carry.
// The crash-report and watchdog hooks run inside signal handlers: they touch
// only the two section pointers and print through the framework's
// signal-safe output.
#pragma once

// Program section for crash reports; null until start-up completes.
extern const char *volatile section_name;
// section_name as the watchdog last saw it; named in stall reports.
extern const char *volatile last_section_name;

void main_loop_hook_startup();
int main_loop_hook_exit_status();
void main_loop_hook_crash_report();
void main_loop_hook_watchdog_tick();
void main_loop_hook_stall_report(double seconds);

// Hands the table of the hooks above to the framework; call before
// vond_server_main_startup.
void install_client_main_loop_hooks();
