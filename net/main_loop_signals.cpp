// Fatal-signal and watchdog handlers. They run at any point of the GUI thread,
// so they print only through the signal-safe writer, end the process with
// _exit (no atexit handlers, no stdio flushing) and keep errno intact when they
// return.
#include "net/main_loop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "net/fork_table.h"
#include "net/main_loop.h"
#include "net/main_loop_hooks_table.h"
#include "net/main_loop_safe_output.h"
#include "runtime/file_size_signal.h"

namespace {

// Watchdog ticks since the last reset. It is volatile sig_atomic_t because watchdog_handler
// increments it while vond_server_main_reset_watchdog_count clears it from the loop. The loop
// clears it at the start of each pass, so the value is roughly the number of seconds the current
// pass has run.
volatile sig_atomic_t watchdog_count = 0;

// Calls the crash-report hook only when one is registered; with no hook the report prints nothing
// beyond the handler's own lines.
void crash_report() {
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    if (hooks.main_loop_hook_crash_report) hooks.main_loop_hook_crash_report();
}

void graceful_shutdown(int signal_number) {
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    if (hooks.main_loop_hook_graceful_shutdown)
        hooks.main_loop_hook_graceful_shutdown(signal_number);
}

// An empty sa_mask blocks no extra signals while the handler runs. The caller's flags choose
// SA_NODEFER or SA_RESTART behaviour.
void set_handler(int signal_number, void (*handler)(int), int extra_flags) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = extra_flags;
    sigaction(signal_number, &sa, nullptr);
}

// Used for every signal in the fatal list. The graceful-shutdown hook receives the real signal
// number, and the process exits with status 6.
void fatal_signal_handler(int signal_number) {
    vond_server_main_safe_print("\nSignal ");
    vond_server_main_safe_print_int(signal_number);
    vond_server_main_safe_print(" caught.  Exiting.\n");
    crash_report();
    vond_server_main_safe_print("\nShutting down.\n\n");
    graceful_shutdown(signal_number);
    _exit(6);
}

void floating_point_handler(int) {
    vond_server_main_safe_print(
        "\nFloating point or divide by zero exception trapped.  Strings are:\n");
    crash_report();
    vond_server_main_safe_print("\nShutting down.\n\n");
    graceful_shutdown(SIGFPE);
    _exit(7);
}

// Installed only while segmentation_handler runs, so it fires on a fault inside the crash report
// or the shutdown hook. It skips the shutdown hook and exits with 3.
void secondary_segmentation_handler(int) {
    vond_server_main_safe_print("\nSecondary segmentation fault occurred...  strings are:\n");
    crash_report();
    vond_server_main_safe_print("\nShutting down...\n\n");
    _exit(3);
}

void segmentation_handler(int) {
    // A fault inside the report lands in the secondary handler, which is why
    // SIGSEGV is not blocked while this one runs.
    set_handler(SIGSEGV, secondary_segmentation_handler, SA_NODEFER);
    vond_server_main_safe_print("\nSegmentation Fault...  strings are:\n");
    crash_report();
    vond_server_main_safe_print("\nAttempting to gracefully shut down...\n\n");
    graceful_shutdown(SIGSEGV);
    _exit(2);
}

// Armed by watchdog_handler with a 10-second alarm. If the graceful shutdown is still running when
// that alarm fires, this ends the process with 5 and does not call the hook again.
void secondary_loop_handler(int) {
    vond_server_main_safe_print("\nSecondary infinite loop detected, strings are:\n");
    crash_report();
    vond_server_main_safe_print("\nShutting down.\n\n");
    _exit(5);
}

// errno is saved and restored because the interrupted code may be between a failing call and its
// errno check. Each tick rearms a one-shot alarm(1), so ticks arrive about once a second while the
// loop stays inside one pass.
void watchdog_handler(int) {
    int saved_errno = errno;
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    if (hooks.main_loop_hook_watchdog_tick) hooks.main_loop_hook_watchdog_tick();
    watchdog_count = watchdog_count + 1;
    // After 120 ticks without a reset, the pass counts as an infinite loop. The handler is swapped
    // before alarm(10), so the next SIGALRM ends the process instead of counting.
    if (watchdog_count >= 120) {
        set_handler(SIGALRM, secondary_loop_handler, 0);
        alarm(10);
        vond_server_main_safe_print("\nInfinite loop detected, strings are:\n");
        crash_report();
        vond_server_main_safe_print("\nAttempting to gracefully shut down...\n\n");
        graceful_shutdown(SIGALRM);
        _exit(4);
    }
    // Uses == rather than >=, so a stalled pass prints the lag report once, at about two seconds,
    // and not on every later tick.
    if (watchdog_count == 2) {
        vond_server_main_safe_print("\nServer lag detected, strings are:\n");
        crash_report();
    }
    alarm(1);
    errno = saved_errno;
}

} // namespace

void vond_server_main_install_signal_handlers() {
    vond_server_main_preload_backtrace();
    set_handler(SIGPIPE, SIG_IGN, 0);
    set_handler(SIGHUP, SIG_IGN, 0);
    vond_ignore_file_size_signal();
    // SA_RESTART makes system calls interrupted by child exits resume instead of failing with
    // EINTR.
    set_handler(SIGCHLD, vond_fork_table_child_handler, SA_RESTART);
    // SA_NODEFER keeps SIGSEGV deliverable inside the handler, which is how a second fault reaches
    // secondary_segmentation_handler.
    set_handler(SIGSEGV, segmentation_handler, SA_NODEFER);
    set_handler(SIGALRM, watchdog_handler, SA_RESTART);
    set_handler(SIGFPE, floating_point_handler, 0);
    const int fatal[] = {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGBUS};
    for (int s : fatal)
        set_handler(s, fatal_signal_handler, 0);
}

// Must run at the start of every pass; otherwise ticks add up across passes and a busy but healthy
// server reaches 120.
void vond_server_main_reset_watchdog_count() {
    watchdog_count = 0;
}
