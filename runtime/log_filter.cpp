/*
 * Keeps the sink switch and mask as atomics that library_log_passes combines with the client's log
 * level, without any lock.
 */
#include "runtime/log_filter.h"

std::atomic<int> debug_log_level{1};

namespace {

std::atomic<int> sink_enabled{1};
std::atomic<int> sink_mask{0};

} // namespace

void library_log_enable() {
    sink_enabled.store(1);
}

void library_log_disable() {
    sink_enabled.store(0);
}

void library_log_set_mask(int mask) {
    sink_mask.store(mask);
}

int library_log_passes(int bits) {
    if (!sink_enabled.load()) return 0;
    int surviving = bits & ~sink_mask.load();
    if (!surviving) return 0;
    // Bits 258 (progress and error) with mask 0 still need level 3, because progress is tested
    // first.
    if (surviving & vond_log_progress) return debug_log_level >= 3;
    return debug_log_level >= 1;
}
