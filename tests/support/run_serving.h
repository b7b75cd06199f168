// Runs an X client (xdotool, xclip) to its end while this process's toolkit
// keeps serving X requests: xclip may ask this very process for its selection.
#pragma once

#include <string>
#include <vector>

#include "tests/support/poll_until.h"

// Returns the program's standard output; its exit status goes to *status
// (-1 when it could not start or was killed after timeout_ms).
std::string run_serving(std::vector<std::string> argv, int *status = nullptr,
                        int timeout_ms = hang_limit_ms);
