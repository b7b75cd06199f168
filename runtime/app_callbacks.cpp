/*
 * Duplicates strings on the heap, passing NULL through, and frees them through a slot it then
 * resets.
 */
#include "runtime/app_callbacks.h"

#include <cstdlib>
#include <cstring>

char *safe_strdup(const char *text) {
    return text ? strdup(text) : nullptr;
}

void safe_free(char **slot) {
    if (!slot || !*slot) return;
    free(*slot);
    *slot = nullptr;
}
