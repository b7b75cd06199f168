/*
 * Keeps a copy of the application's hook table and hands out read access.
 */
#include "net/main_loop_hooks_table.h"

namespace {
vond_main_loop_hooks installed_hooks;
}

void vond_server_set_main_loop_hooks(const vond_main_loop_hooks &hooks) {
    installed_hooks = hooks;
}

const vond_main_loop_hooks &vond_server_main_loop_hooks() {
    return installed_hooks;
}
