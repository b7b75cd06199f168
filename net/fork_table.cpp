#include "net/fork_table.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "net/main_loop.h"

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
        if (s.name[0] && strncmp(s.name, name, 63) == 0) return -1;
    }
    for (vond_fork_slot &s : table.slots) {
        if (s.name[0]) continue;
        s.exit_code = -1;
        s.signal = 0;
        snprintf(s.name, sizeof s.name, "%s", name);
        pid_t pid = fork();
        if (pid < 0) {
            s.name[0] = 0;
            return -1;
        }
        if (pid == 0) return 0;
        s.pid = pid;
        return 1;
    }
    return -1;
}

void vond_fork_table_child_handler(int) {
    int saved_errno = errno;
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        for (vond_fork_slot &s : table.slots) {
            if (s.pid != pid || !s.name[0]) continue;
            s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            s.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
            child_exited = 1;
        }
    }
    errno = saved_errno;
}

void vond_fork_table_reap() {
    if (!child_exited) return;
    child_exited = 0;
    for (vond_fork_slot &s : table.slots) {
        if (!s.name[0] || s.exit_code == -1) continue;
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
