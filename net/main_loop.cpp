/*
 * Runs the server's main loop around one shared clock. Start-up sets the umask, reads the clock,
 * makes the boot and last-time texts, calls the pre-startup and startup hooks around TLS and
 * signal set-up, and only then sets the running flag. Each pass refreshes the clock, reads
 * sockets, parses input, runs the per-second work once for each change of second, fires due timed
 * events, writes sockets and reaps children. The pass calls the installed hooks at fixed points
 * and records each step's name for diagnostics. vond_server_main_run repeats passes until
 * vond_server_main_stop clears the flag, then returns the exit-status hook's value.
 */
#include "net/main_loop.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "net/fork_table.h"
#include "net/main_loop_hooks_table.h"
#include "net/main_loop_signals.h"
#include "net/pass_statistics.h"
#include "net/server_socket.h"
#include "net/tls_context.h"
#include "runtime/clock.h"
#include "runtime/log_sink.h"
#include "runtime/timed_events.h"

int32_t vond_server_main_now = 0;
int64_t vond_server_main_now_us = 0;

namespace {

int32_t boot_time = 0;
int32_t last_tick_second = 0;
// Cleared by vond_server_main_stop. vond_server_main_run tests it before each pass.
volatile int32_t running_flag = 0;
// Every assignment in this file is a string literal, so the pointer stays valid whenever it is
// read.
const char *volatile current_step_name = "";
char boot_time_text[64];
char last_time_text[64];
int32_t last_time_text_second = 0;
void (*entry_tick)() = nullptr;

void refresh_time() {
    int64_t now = vond_clock_wall_us();
    vond_server_main_now_us = now;
    // Seconds are truncated from the microsecond reading, so both globals describe the same
    // instant.
    vond_server_main_now = (int32_t)(now / 1000000);
}

// ctime_r text up to the first line break, at most 63 characters.
void make_time_text(char *out, int32_t seconds) {
    time_t t = seconds;
    char buf[128];
    if (!ctime_r(&t, buf)) {
        snprintf(out, 64, "%s", "ctime_s() failed");
        return;
    }
    // ctime_r text ends with a newline. The copy stops before it and is capped at 63 so the
    // 64-byte buffers keep their terminator.
    size_t n = strcspn(buf, "\r\n");
    if (n > 63) n = 63;
    memcpy(out, buf, n);
    out[n] = 0;
}

double now_in_seconds() {
    return (double)vond_server_main_now_us / 1e6;
}

} // namespace

void vond_server_main_set_entry_tick(void (*tick)()) {
    entry_tick = tick;
}

// Example: now 1,200,000 µs gives the next half second at 1,500,000. An event due at 1,300,000
// pulls that to (100,000+999)/1000 = 100 ms. An event due at 1,200,500 gives 1 ms, rounded up so
// the pass does not wake early.
int vond_server_main_idle_wait_ms() {
    const int64_t half_second = 500000;
    const int64_t now = vond_clock_wall_us();
    int64_t next = (now / half_second + 1) * half_second;
    const int64_t event_due = vond_global_event_queue.next_due_us();
    if (event_due < next) next = event_due;
    if (next <= now) return 0;
    return (int)((next - now + 999) / 1000);
}

int vond_server_main_startup() {
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    // Octal 037 removes group write and execute and all access for others from files created
    // later.
    umask(037);
    refresh_time();
    boot_time = vond_server_main_now;
    make_time_text(boot_time_text, boot_time);
    make_time_text(last_time_text, vond_server_main_now);
    last_time_text_second = vond_server_main_now;

    current_step_name = "server_main_pre_startup";
    if (hooks.main_loop_hook_pre_startup) hooks.main_loop_hook_pre_startup();

    // On failure the running flag stays 0 and no pass may run.
    if (!init_ssl()) {
        library_log_message("Boot failed, SSL startup is broken.", vond_log_critical,
                            vond_log_main_loop);
        return 0;
    }
    vond_server_main_install_signal_handlers();

    current_step_name = "server_main_startup";
    if (hooks.main_loop_hook_startup) hooks.main_loop_hook_startup();

    // Read again after the hooks, so the statistics and the first tick start from the time the
    // loop actually begins.
    refresh_time();
    vond_pass_statistics_reset(now_in_seconds());
    library_log_message("Boot complete.  Entering main loop.", vond_log_progress,
                        vond_log_main_loop);
    running_flag = 1;
    // The first tick comes when the second next changes.
    last_tick_second = vond_server_main_now;
    return 1;
}

void vond_server_main_loop_pass() {
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();

    current_step_name = "update server timestamp";
    refresh_time();

    current_step_name = "main loop get time";
    // The text only changes with the second.
    if (vond_server_main_now != last_time_text_second) {
        make_time_text(last_time_text, vond_server_main_now);
        last_time_text_second = vond_server_main_now;
    }
    vond_pass_statistics_update(now_in_seconds());

    current_step_name = "main loop start";
    vond_server_main_reset_watchdog_count();
    if (hooks.main_loop_hook_loop_start) hooks.main_loop_hook_loop_start();

    current_step_name = "read sockets";
    vond_server_socket::read_sockets();

    current_step_name = "player command parsing";
    vond_server_socket::input_pass();
    if (hooks.main_loop_hook_after_commands) hooks.main_loop_hook_after_commands();

    // Only inequality counts: a clock that jumps either way runs one tick and
    // re-synchronises.
    if (last_tick_second != vond_server_main_now) {
        // Runs once, then steps by one second. Example: last 100 and now 103 give one tick, a
        // logged skip of 3 and a jump to 103. A clock moved back to 98 also gives one tick, then a
        // logged skip of -2 and a jump to 98.
        vond_server_socket::tick_pass();
        if (entry_tick) entry_tick();
        if (hooks.main_loop_hook_once_per_second) hooks.main_loop_hook_once_per_second();
        int32_t old_tick_second = last_tick_second;
        last_tick_second++;
        if (last_tick_second != vond_server_main_now) {
            char line[96];
            snprintf(line, sizeof line, "Server main loop lag detect - time skip of %d seconds.",
                     vond_server_main_now - old_tick_second);
            library_log_message(line, vond_log_progress, vond_log_main_loop);
            last_tick_second = vond_server_main_now;
        }
    }

    // Timed events are checked on every pass against the microsecond clock, not only on ticks.
    vond_global_event_queue.run_due_events_at(vond_server_main_now_us);

    current_step_name = "write sockets";
    vond_server_socket::write_sockets();

    current_step_name = "stall select";
    if (hooks.main_loop_hook_stall_select) hooks.main_loop_hook_stall_select();

    current_step_name = "server reap children";
    vond_fork_table_reap();
}

int vond_server_main_finish() {
    // A null stream flushes every open output stream.
    fflush(nullptr);
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    return hooks.main_loop_hook_exit_status ? hooks.main_loop_hook_exit_status() : 0;
}

int vond_server_main_run() {
    // A failed start-up skips both the passes and the finish.
    if (!vond_server_main_startup()) return 1;
    while (running_flag)
        vond_server_main_loop_pass();
    return vond_server_main_finish();
}

void vond_server_main_stop() {
    // Takes effect after the pass in progress.
    running_flag = 0;
}

const char *vond_server_main_boot_time_text() {
    return boot_time_text;
}
const char *vond_server_main_last_time_text() {
    return last_time_text;
}
const char *vond_server_main_step_name() {
    return current_step_name;
}

void vond_server_main_post_event(vond_event_base *event) {
    vond_global_event_queue.post(event, 0);
}

namespace {
struct tm local_now() {
    // Falls back to the system clock until the first refresh has set vond_server_main_now.
    time_t t = vond_server_main_now ? vond_server_main_now : time(nullptr);
    struct tm out = {};
    localtime_r(&t, &out);
    return out;
}
} // namespace

int vond_server_main_get_year() {
    // tm_year counts from 1900, and tm_mon counts from 0, hence the offsets.
    return local_now().tm_year + 1900;
}
int vond_server_main_get_month() {
    return local_now().tm_mon + 1;
}
int vond_server_main_get_day() {
    return local_now().tm_mday;
}
int vond_server_main_get_hour() {
    return local_now().tm_hour;
}
