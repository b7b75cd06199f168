// The programs a test starts (the client, X servers, window managers, the
// test's game and web servers, child test programs) run in a session of
// their own, as a client started from a terminal, an X server or a server on
// another machine does. The scheduler shares a busy processor out by session
// first: left in the test's session, they would split one share with the
// test, ctest, and every other test started from that session beside it.
#pragma once

#include <spawn.h>

struct own_session {
    posix_spawnattr_t attributes;
    own_session() {
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    ~own_session() { posix_spawnattr_destroy(&attributes); }
    own_session(const own_session &) = delete;
    own_session &operator=(const own_session &) = delete;
    const posix_spawnattr_t *get() const { return &attributes; }
};
