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

void free_string_member(char **slot) {
    safe_free(slot);
}

void extra_list_hook() {}
