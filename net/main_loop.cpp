#include "net/main_loop.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "net/main_loop_hooks_table.h"
#include "net/main_loop_signals.h"

int32_t vond_server_main_now = 0;
int64_t vond_server_main_now_us = 0;

namespace {

int32_t boot_time = 0;
int32_t last_tick_second = 0;
volatile int32_t running_flag = 0;
const char *volatile current_step_name = "";
char boot_time_text[64];
char last_time_text[64];

void refresh_time() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) return;
    vond_server_main_now = (int32_t)tv.tv_sec;
    vond_server_main_now_us = (int64_t)tv.tv_sec * 1000000 + tv.tv_usec;
}

// ctime_r text up to the first line break, at most 63 characters.
void make_time_text(char *out, int32_t seconds) {
    time_t t = seconds;
    char buf[128];
    if (!ctime_r(&t, buf)) {
        snprintf(out, 64, "%s", "ctime_s() failed");
        return;
    }
    size_t n = strcspn(buf, "\r\n");
    if (n > 63) n = 63;
    memcpy(out, buf, n);
    out[n] = 0;
}

} // namespace

int vond_server_main_startup(intptr_t word1, intptr_t word2) {
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    umask(037);
    refresh_time();
    boot_time = vond_server_main_now;
    make_time_text(boot_time_text, boot_time);
    make_time_text(last_time_text, vond_server_main_now);

    current_step_name = "server_main_pre_startup";
    if (hooks.main_loop_hook_pre_startup) hooks.main_loop_hook_pre_startup(word1, word2);

    vond_server_main_install_signal_handlers();

    current_step_name = "server_main_startup";
    if (hooks.main_loop_hook_startup) hooks.main_loop_hook_startup();

    refresh_time();
    running_flag = 1;
    last_tick_second = vond_server_main_now;
    return 1;
}

void vond_server_main_loop_pass() {
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    current_step_name = "update server timestamp";
    refresh_time();
    current_step_name = "main loop get time";
    make_time_text(last_time_text, vond_server_main_now);
    current_step_name = "main loop start";
    vond_server_main_reset_watchdog_count();
    if (hooks.main_loop_hook_loop_start) hooks.main_loop_hook_loop_start();
    current_step_name = "read sockets";
    current_step_name = "player command parsing";
    if (hooks.main_loop_hook_after_commands) hooks.main_loop_hook_after_commands();
    if (last_tick_second != vond_server_main_now) {
        if (hooks.main_loop_hook_once_per_second) hooks.main_loop_hook_once_per_second();
        last_tick_second++;
        if (last_tick_second != vond_server_main_now) last_tick_second = vond_server_main_now;
    }
    current_step_name = "write sockets";
    current_step_name = "stall select";
    if (hooks.main_loop_hook_stall_select) hooks.main_loop_hook_stall_select();
    current_step_name = "server reap children";
}

int vond_server_main_finish() {
    fflush(nullptr);
    const vond_main_loop_hooks &hooks = vond_server_main_loop_hooks();
    return hooks.main_loop_hook_exit_status ? hooks.main_loop_hook_exit_status() : 0;
}

int vond_server_main_run(intptr_t word1, intptr_t word2) {
    if (!vond_server_main_startup(word1, word2)) return 1;
    while (running_flag)
        vond_server_main_loop_pass();
    return vond_server_main_finish();
}

void vond_server_main_stop() {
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
