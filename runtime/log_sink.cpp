#include "runtime/log_sink.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/debug_log.h"
#include "runtime/signal_safe_logfile.h"

namespace {

std::atomic<int> sink_enabled{1};
std::atomic<int> sink_mask{0};


int passes_filter(int bits) {
    if (!sink_enabled.load()) return 0;
    int surviving = bits & ~sink_mask.load();
    if (!surviving) return 0;
    if (surviving & vond_log_progress) return debug_log_level >= 3;
    return debug_log_level >= 1;
}

} // namespace

void library_log_message(const char *text, int bits, int /*category*/) {
    if (!passes_filter(bits)) return;
    vond_client_debug_printf("%s\n", text ? text : "(null)");
}

void library_log_message_signal_safe(const char *text, int bits, int /*category*/) {
    if (!passes_filter(bits)) return;
    vond_signal_safe_logfile *log = vond_client_get_debug_logfile();
    if (!log->is_open()) return;
    // Text and newline in one write, like every other log line.
    char line[10240];
    if (!text) text = "(null)";
    size_t n = strnlen(text, sizeof line - 2);
    memcpy(line, text, n);
    line[n] = '\n';
    line[n + 1] = 0;
    log->write(line);
}

void library_log_enable() {
    sink_enabled.store(1);
}

void library_log_disable() {
    sink_enabled.store(0);
}

void library_log_set_mask(int mask) {
    sink_mask.store(mask);
}

void library_log_dump(const void *data, int length) {
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (int i = 0; bytes && i < length && debug_log_level > 1; i++) {
        unsigned char c = bytes[i];
        vond_client_debug_printf("%c", (c == '\n' || (c >= 32 && c <= 126)) ? c : '.');
    }
    fflush(nullptr);
}
