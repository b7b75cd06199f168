// The support library's main-loop framework: start-up (umask, TLS context,
// signal handlers), one pass (read, input, once-per-second tick, timed events,
// write) and the finish. The application owns the loop and calls a pass as
// often as it likes; the framework calls back through the hooks of
// net/main_loop_hooks.h.
#pragma once

#include <cstdint>

#include "net/main_loop_hooks.h"
#include "net/main_loop_safe_output.h"

// Time in whole seconds of the program's clock (runtime/clock.h), refreshed
// at the start of every pass and by the start-up. Every socket deadline and
// close timer compares against it.
extern int32_t vond_server_main_now;
// The same instant in microseconds.
extern int64_t vond_server_main_now_us;

// 1 ok, 0 failed (the TLS context could not be made).
int vond_server_main_startup();
void vond_server_main_loop_pass();
// Flushes standard I/O and returns the exit-status hook's value.
int vond_server_main_finish();

// Start-up, passes while running, finish; returns 1 at once when the start-up
// fails. Servers use it; the client drives passes from its timer instead.
int vond_server_main_run();
void vond_server_main_stop();

// "Last Time" and up to 256 return addresses of the calling stack, printed
// signal-safely. Called from the crash-report hook.
void vond_server_main_dump_backtrace();

class vond_event_base;

const char *vond_server_main_boot_time_text();
const char *vond_server_main_last_time_text();
// Name of the pass step in progress, for diagnostics.
const char *vond_server_main_step_name();

// Posts an event on the library's event queue, due at once: a pass runs it.
void vond_server_main_post_event(vond_event_base *event);
// Local time of the current second.
int vond_server_main_get_year();
int vond_server_main_get_month(); // 1-12
int vond_server_main_get_day();
int vond_server_main_get_hour();

// The once-per-second tick of the remote server entries, run after the
// sockets' ticks and before the once-per-second hook.
void vond_server_main_set_entry_tick(void (*tick)());
// How long a loop with nothing else to do may wait before its next pass, in
// milliseconds: until the earliest timed event, and never past the next half
// second, so the once-per-second work keeps its second and no gap between
// passes reaches the stall threshold. 0 when something is due now.
int vond_server_main_idle_wait_ms();
