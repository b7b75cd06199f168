#include "net/fork_table.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "net/main_loop.h"
#include "runtime/browser_launch.h"
#include "runtime/log_sink.h"

namespace {

struct fork_table_init {
    vond_fork_slot slots[vond_fork_slot_count];
    fork_table_init() {
        for (vond_fork_slot &s : slots) {
            s.pid = 0;
            s.exit_code = -1;
            s.signal = 0;
            s.name[0] = 0;
        }
    }
};

fork_table_init table;
volatile sig_atomic_t child_exited = 0;

void log_with_name(const char *line, const char *name) {
    library_log_message(line, 1, 1);
    library_log_message(name, 1, 1);
}

void print_waitpid_error(const char *head, int pid, int error_number, int status) {
    vond_server_main_safe_print(head);
    vond_server_main_safe_print_int(pid);
    vond_server_main_safe_print(", errno was ");
    vond_server_main_safe_print_int(error_number);
    vond_server_main_safe_print(", status was ");
    vond_server_main_safe_print_int(status);
    vond_server_main_safe_print(".\n");
}

void free_slot(vond_fork_slot &s) {
    s.pid = 0;
    s.exit_code = -1;
    s.signal = 0;
    s.name[0] = 0;
}

} // namespace

int start_forked_process(const char *name) {
    fflush(nullptr);
    if (!name) name = "(unknown)";
    for (vond_fork_slot &s : table.slots) {
        if (s.name[0] && strncmp(s.name, name, 63) == 0) {
            log_with_name(
                "Error in start_forked_process(), fork already in progress.  Process name was:",
                name);
            return -1;
        }
    }
    for (vond_fork_slot &s : table.slots) {
        if (s.name[0]) continue;
        s.exit_code = -1;
        s.signal = 0;
        snprintf(s.name, sizeof s.name, "%s", name);
        pid_t pid = fork();
        if (pid < 0) {
            s.name[0] = 0;
            log_with_name("Error in start_forked_process(), fork failed?  Process name was:", name);
            return -1;
        }
        if (pid == 0) return 0;
        s.pid = pid;
        return 1;
    }
    log_with_name(
        "Error in start_forked_process(), out of available process fork slots?  Process name was:",
        name);
    return -1;
}

void vond_fork_table_child_handler(int) {
    int saved_errno = errno;
    // One signal may stand for several exited children: reap all of them.
    for (int first = 1;; first = 0) {
        int status = 0;
        errno = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        int error_number = errno;
        if (pid <= 0) {
            if (!first) break;
            if (vond_http_fork_child_running() && error_number == ECHILD) {
                vond_server_main_safe_print(
                    "\nInfo in child_handler() - ignoring probable system() call child signal.");
                break;
            }
            print_waitpid_error("\nError in child_handler(), waitpid call returned ", pid,
                                error_number, status);
            break;
        }
        int found = 0;
        for (vond_fork_slot &s : table.slots) {
            if (s.pid != pid || !s.name[0]) continue;
            s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            child_exited = 1;
            found = 1;
        }
        if (found) continue;
        if (vond_http_fork_child_running()) {
            // Probably the browser launch's child; its own wait copes with it
            // being reaped here.
            vond_server_main_safe_print(
                "\nInfo in child_handler() 2 - ignoring probable system() call child signal.");
            continue;
        }
        print_waitpid_error("\nError in child_handler(), waitpid call got bad process id ", pid,
                            error_number, status);
    }
    errno = saved_errno;
}

void vond_fork_table_reap() {
    if (!child_exited) return;
    child_exited = 0;
    for (vond_fork_slot &s : table.slots) {
        if (!s.name[0] || s.exit_code == -1) continue;
        char line[200];
        if (s.signal != 0) {
            snprintf(line, sizeof line,
                     "Process [%d] '%s' failed with return code %d, killed by signal %d.", s.pid,
                     s.name, s.exit_code, s.signal);
            library_log_message(line, 2, 1);
        } else if (s.exit_code != 0) {
            snprintf(line, sizeof line, "Process [%d] '%s' failed with return code %d.", s.pid,
                     s.name, s.exit_code);
            library_log_message(line, 2, 1);
        } else {
            snprintf(line, sizeof line, "Process [%d] '%s' completed successfully.", s.pid, s.name);
            library_log_message(line, 256, 1);
        }
        free_slot(s);
    }
}

int vond_fork_table_is_running(const char *name) {
    if (!name) return 0;
    for (const vond_fork_slot &s : table.slots)
        if (s.name[0] && strcmp(s.name, name) == 0) return 1;
    return 0;
}

const vond_fork_slot *vond_fork_table_slot(int index) {
    if (index < 0 || index >= vond_fork_slot_count || !table.slots[index].name[0]) return nullptr;
    return &table.slots[index];
}

int vond_fork_table_used_count() {
    int n = 0;
    for (const vond_fork_slot &s : table.slots)
        if (s.name[0]) n++;
    return n;
}
