#include "display/render_list.h"

#include <cstring>

void vond_render_runs::append_pending(const char *text, size_t length) {
    if (!text || !length) return;
    memcpy(bytes.grow(length), text, length);
}

void vond_render_runs::flush(uint32_t rgb, int flags, int code) {
    runs.push_back(
        {pending_start, rgb & 0xFFFFFF, static_cast<uint8_t>(flags), static_cast<uint8_t>(code)});
    pending_start = bytes.size();
}

void vond_render_runs::clear() {
    pending_start = 0;
    bytes.clear();
    runs.clear();
}

const char *vond_render_runs::run_text(size_t index, size_t *length) const {
    uint64_t start = runs[index].start;
    uint64_t end = index + 1 < runs.size() ? runs[index + 1].start : pending_start;
    if (length) *length = static_cast<size_t>(end - start);
    return bytes.data() ? bytes.data() + start : "";
}

size_t vond_render_runs::memory_bytes() const {
    return bytes.size() + runs.size() * sizeof(vond_render_list);
}
