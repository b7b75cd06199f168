// The game host of tests whose window must not reach a server.
#pragma once

#include <cstdlib>

// A leading zero: the client refuses the address before it asks any resolver,
// so the connect fails at once, whatever the machine's DNS does.
inline void set_offline_host() {
    setenv("QUELLMOOR_HOST", "0177.0.0.1", 1);
}
