// The application's hooks into the main-loop framework. The framework calls
// each at a fixed point of start-up or of a pass; a hook left null does nothing
// (and the exit status then is 0). The application installs its table once,
// before vond_server_main_startup.
#pragma once

struct vond_main_loop_hooks {
    void (*main_loop_hook_pre_startup)() = nullptr;
    void (*main_loop_hook_startup)() = nullptr;
    void (*main_loop_hook_loop_start)() = nullptr;
    void (*main_loop_hook_after_commands)() = nullptr;
    void (*main_loop_hook_once_per_second)() = nullptr;
    void (*main_loop_hook_stall_select)() = nullptr;
    int (*main_loop_hook_exit_status)() = nullptr;
    // The next three run inside signal handlers: signal-safe printing only.
    void (*main_loop_hook_crash_report)() = nullptr;
    void (*main_loop_hook_graceful_shutdown)(int signal_number) = nullptr;
    void (*main_loop_hook_watchdog_tick)() = nullptr;
    void (*main_loop_hook_stall_report)(double interval_seconds) = nullptr;
};

// Copies the table; later calls replace it.
void vond_server_set_main_loop_hooks(const vond_main_loop_hooks &hooks);
