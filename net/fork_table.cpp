/*
 * Keeps a fixed table of named child processes so the main loop can report how each one ended.
 * start_forked_process claims a free slot by writing its name, forks with SIGCHLD blocked and
 * stores the child's pid in the parent. vond_fork_table_child_handler runs as the SIGCHLD handler:
 * it waits without blocking for each stored pid, records the exit code and signal, and raises a
 * shared flag. vond_fork_table_reap runs in ordinary code, checks that flag, logs each finished
 * slot and frees it. A slot is in use while its name is non-empty, and its exit_code stays -1
 * until the handler fills it.
 */
#include "net/fork_table.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "net/main_loop_safe_output.h"
#include "runtime/log_sink.h"

namespace {

// Wraps the slot array so that its constructor marks every slot free (empty name, exit_code -1, no
// pid) during static initialisation.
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
// Set by the handler when it records an exit and cleared by vond_fork_table_reap; the sig_atomic_t
// type lets the handler's write and the main loop's read share it without a lock.
volatile sig_atomic_t child_exited = 0;

void log_with_name(const char *line, const char *name) {
    library_log_message(line, vond_log_critical, vond_log_utilities);
    library_log_message(name, vond_log_critical, vond_log_utilities);
}

// Builds the message from separate print calls with no formatting buffer, because it is called
// from inside the SIGCHLD handler.
void print_waitpid_error(const char *head, int pid, int error_number, int status) {
    vond_server_main_safe_print(head);
    vond_server_main_safe_print_int(pid);
    vond_server_main_safe_print(", errno was ");
    vond_server_main_safe_print_int(error_number);
    vond_server_main_safe_print(", status was ");
    vond_server_main_safe_print_int(status);
    vond_server_main_safe_print(".\n");
}

// Returns the slot to the state the table's constructor gives it, which frees it for
// start_forked_process.
void free_slot(vond_fork_slot &s) {
    s.pid = 0;
    s.exit_code = -1;
    s.signal = 0;
    s.name[0] = 0;
}

} // namespace

int start_forked_process(const char *name) {
    // Flushes all stdio buffers before forking, so that text still buffered is not written twice,
    // once by each process.
    fflush(nullptr);
    if (!name) name = "(unknown)";
    for (vond_fork_slot &s : table.slots) {
        // Refuses a second process with the same name (first 63 characters compared) for as long
        // as the first keeps its slot, which lasts until reap frees it, even after the child has
        // exited.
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
        // Writing the name is what claims the slot; snprintf cuts names longer than 63 characters.
        snprintf(s.name, sizeof s.name, "%s", name);
        // The child may exit before fork() returns here: hold SIGCHLD until
        // its pid is in the slot, so the handler can match it.
        sigset_t child_signal, old_mask;
        sigemptyset(&child_signal);
        sigaddset(&child_signal, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &child_signal, &old_mask);
        pid_t pid = fork();
        if (pid == 0) {
            pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
            return 0;
        }
        // The pid is stored only in the parent and before SIGCHLD is unblocked, so a handler that
        // runs as soon as the mask is restored already finds it.
        if (pid > 0) s.pid = pid;
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
        if (pid < 0) {
            // On fork failure, clearing the name frees the slot again; pid was never set.
            s.name[0] = 0;
            log_with_name("Error in start_forked_process(), fork failed?  Process name was:", name);
            return -1;
        }
        // Another thread that does not block SIGCHLD may have taken the
        // signal before the pid was stored: look once more from here.
        vond_fork_table_child_handler(SIGCHLD);
        return 1;
    }
    // Reached only when all 32 slots hold a name.
    log_with_name(
        "Error in start_forked_process(), out of available process fork slots?  Process name was:",
        name);
    return -1;
}

// Waits only for the children in the table, each by its own pid: any other
// child (the browser launch's, a system() call's) belongs to whoever started
// it and is never taken from them.
void vond_fork_table_child_handler(int) {
    // errno is saved and restored because waitpid may change it while the interrupted code could
    // still be about to read errno.
    int saved_errno = errno;
    for (vond_fork_slot &s : table.slots) {
        pid_t pid = s.pid;
        // Skips free slots and slots already filled, so each child is waited for once; the pid > 0
        // test also keeps waitpid from treating 0 or -1 as any child.
        if (pid <= 0 || s.exit_code != -1) continue;
        int status = 0;
        pid_t result;
        do {
            // With WNOHANG a child that is still running returns 0, and its slot is left
            // unchanged.
            result = waitpid(pid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == pid) {
            s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            // A child killed by a signal gets exit_code 0 and a non-zero signal, which still moves
            // exit_code off -1 so that reap treats it as finished.
            s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            child_exited = 1;
        } else if (result < 0 && errno != ECHILD) {
            // ECHILD: a handler running at the same time in another thread
            // reaped it and fills the slot.
            print_waitpid_error("\nError in child_handler(), waitpid call returned ", result, errno,
                                status);
        }
    }
    errno = saved_errno;
}

void vond_fork_table_reap() {
    if (!child_exited) return;
    // Cleared before the scan, so an exit the handler records during the scan sets it again for
    // the next pass.
    child_exited = 0;
    for (vond_fork_slot &s : table.slots) {
        // Skips free slots and children still running.
        if (!s.name[0] || s.exit_code == -1) continue;
        char line[200];
        if (s.signal != 0) {
            snprintf(line, sizeof line,
                     "Process [%d] '%s' failed with return code %d, killed by signal %d.", s.pid,
                     s.name, s.exit_code, s.signal);
            library_log_message(line, vond_log_error, vond_log_utilities);
        } else if (s.exit_code != 0) {
            snprintf(line, sizeof line, "Process [%d] '%s' failed with return code %d.", s.pid,
                     s.name, s.exit_code);
            library_log_message(line, vond_log_error, vond_log_utilities);
        } else {
            snprintf(line, sizeof line, "Process [%d] '%s' completed successfully.", s.pid, s.name);
            library_log_message(line, vond_log_progress, vond_log_utilities);
        }
        // Freeing after logging makes the name available again to start_forked_process.
        free_slot(s);
    }
}

int vond_fork_table_is_running(const char *name) {
    // A slot counts until it is reaped, so a child that has exited but has not yet been reaped
    // still reads as running.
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
