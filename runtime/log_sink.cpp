/*
 * Sends library lines through the shared filter to the debug log, by the printf path or by the
 * signal-safe writer.
 */
#include "runtime/log_sink.h"

#include <cstdio>

#include "runtime/debug_log.h"

void library_log_message(const char *text, int bits, int /*category*/) {
    if (!library_log_passes(bits)) return;
    vond_client_debug_printf("%s\n", text ? text : "(null)");
}

void library_log_message_signal_safe(const char *text, int bits, int /*category*/) {
    if (!library_log_passes(bits)) return;
    vond_client_debug_write_line_signal_safe(text);
}

void library_log_dump(const void *data, int length) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    // A null pointer or a length of zero or less writes nothing, though the flush below still
    // runs.
    for (int i = 0; bytes && i < length && debug_log_level > 1; i++) {
        unsigned char c = bytes[i];
        vond_client_debug_printf("%c", (c == '\n' || (c >= 32 && c <= 126)) ? c : '.');
    }
    fflush(nullptr);
}
