/*
 * Supplies the main-loop framework with the client's hooks and keeps the section names its reports
 * print. Start-up marks the section as boot complete; the watchdog tick copies the current
 * section, and the stall report names that copy. The crash report prints a backtrace and the
 * current section, using only the framework's signal-safe printing.
 */
#include "client/client_main_loop_hooks.h"

#include <cstdio>

#include "net/main_loop.h"
#include "net/main_loop_hooks.h"

const char *volatile section_name = nullptr;
const char *volatile last_section_name = nullptr;

void main_loop_hook_startup() {
    section_name = "boot complete";
}

int main_loop_hook_exit_status() {
    // The framework's exit-status hook always reports 1.
    return 1;
}

// Signal context: signal-safe printing only, nothing allocated.
void main_loop_hook_crash_report() {
    vond_server_main_dump_backtrace();
    vond_server_main_safe_print("\nSection: ");
    vond_server_main_safe_print(section_name); // null prints "(null)"
    vond_server_main_safe_print("\n");
}

// Signal context.
void main_loop_hook_watchdog_tick() {
    // Copying one pointer is all the watchdog does, keeping the signal handler free of calls; the
    // stall report reads this copy later.
    last_section_name = section_name;
}

// Called from a normal pass, so formatting with snprintf is safe here.
void main_loop_hook_stall_report(double seconds) {
    // Only stalls longer than one second either way are reported: 0.4 stays silent, 1.5 or -2.0
    // print.
    if (!(seconds > 1.0 || seconds < -1.0)) return;
    char line[1024];
    const char *section = last_section_name;
    if (section)
        snprintf(line, sizeof line, "Main loop stall detected - %.3f seconds, section %s.\n",
                 seconds, section);
    else
        snprintf(line, sizeof line, "Main loop stall detected - %.3f seconds.\n", seconds);
    vond_server_main_safe_print(line);
}

void install_client_main_loop_hooks() {
    vond_main_loop_hooks hooks;
    hooks.main_loop_hook_startup = main_loop_hook_startup;
    hooks.main_loop_hook_exit_status = main_loop_hook_exit_status;
    hooks.main_loop_hook_crash_report = main_loop_hook_crash_report;
    hooks.main_loop_hook_watchdog_tick = main_loop_hook_watchdog_tick;
    hooks.main_loop_hook_stall_report = main_loop_hook_stall_report;
    vond_server_set_main_loop_hooks(hooks);
}
