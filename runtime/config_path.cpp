/*
 * Builds absolute paths under the configuration directory, putting the start-up directory and "/"
 * before a relative one. Each step appends into the caller's buffer and gives 0 when the text was
 * cut.
 */
#include "runtime/config_path.h"

#include "runtime/config_directory.h"
#include "runtime/fixed_string.h"

int vond_client_absolute_config_directory(vond_fixed_string *out) {
    const char *config = vond_client_get_config_directory();
    if (!out || !config || !config[0]) return 0;
    out->clear();
    if (config[0] != '/') {
        const char *startup = vond_client_get_startup_directory();
        if (!startup || startup[0] != '/') return 0;
        out->append(startup);
        out->append("/");
    }
    out->append(config);
    // A length equal to capacity marks a cut text, so only a shorter result counts as whole.
    return out->length() < vond_fixed_string::capacity;
}

int vond_client_config_file_path(const char *name, vond_fixed_string *out) {
    if (!name || !vond_client_absolute_config_directory(out)) return 0;
    out->append("/");
    out->append(name);
    return out->length() < vond_fixed_string::capacity;
}
