// The framework's read access to the installed hook table (a copy owned here);
// every hook is null until the application installs its table.
#pragma once

#include "net/main_loop_hooks.h"

const vond_main_loop_hooks &vond_server_main_loop_hooks();
