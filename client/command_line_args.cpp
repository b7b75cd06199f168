/*
 * Reads the program's arguments in one pass, logging each at debug level above 1. "-l" makes the
 * next argument, whatever it is, the launcher version; "-n" stores a fixed old-launcher text.
 * Either one overwrites launcher_version, so the last one given wins, e.g. "-l 2.1 -n" leaves
 * "(old style launcher)".
 */
#include "client/command_line_args.h"

#include <cstring>

#include "runtime/command_words.h"
#include "runtime/debug_log.h"

char launcher_version[257] = "";

namespace {

void store_launcher_version(const char *text) {
    // strncpy leaves the buffer unterminated when text has 256 or more characters; the next line
    // terminates it, cutting longer text to 256.
    strncpy(launcher_version, text, sizeof launcher_version - 1);
    launcher_version[sizeof launcher_version - 1] = 0;
}

} // namespace

void process_command_line_args(int argc, const char *const *argv) {
    int next_is_version = 0;
    for (int i = 0; i < argc; i++) {
        const char *arg = argv[i];
        if (!arg) continue;
        // The executable name is only logged, never read as a flag.
        if (i == 0) {
            if (debug_log_level > 1)
                vond_client_debug_printf("DEBUG - Command line executable name:  %s\n", arg);
        } else if (next_is_version) {
            // Whatever follows "-l" is the version, even a flag.
            next_is_version = 0;
            if (debug_log_level > 1)
                vond_client_debug_printf("DEBUG - Command line launcher version: %s\n", arg);
            store_launcher_version(arg);
        } else if (word_equals(arg, "-l")) {
            next_is_version = 1;
            if (debug_log_level > 1)
                vond_client_debug_printf("DEBUG - Command line launcher flag:    %s\n", arg);
        } else if (word_equals(arg, "-n")) {
            if (debug_log_level > 1)
                vond_client_debug_printf("DEBUG - Command line old launcher:     %s\n", arg);
            store_launcher_version("(old style launcher)");
        } else if (debug_log_level > 1) {
            vond_client_debug_printf("DEBUG - Unknown command line arg:      %s\n", arg);
        }
    }
}
