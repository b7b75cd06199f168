/*
 * Makes the process ignore SIGXFSZ, and lists the ignored signals so that a started program can
 * reset them.
 */
#include "runtime/file_size_signal.h"

void vond_ignore_file_size_signal() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void vond_add_ignored_signals(sigset_t *set) {
    sigaddset(set, SIGPIPE);
    sigaddset(set, SIGHUP);
    sigaddset(set, SIGXFSZ);
}
