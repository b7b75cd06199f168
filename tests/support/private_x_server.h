// An X server of a test's own (Xvfb on a free display), for tests that need
// the pointer, the selection or a window manager to themselves.
#pragma once

#include <sys/types.h>

#include <string>

// Starts Xvfb; returns its pid and the display name (-1 when it did not come
// up).
pid_t start_private_x(std::string *display);
