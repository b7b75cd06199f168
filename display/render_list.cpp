#include "display/render_list.h"

#include "runtime/debug_log.h"

#include <cstdlib>
#include <cstring>

namespace {

const uint64_t first_capacity = 65536;
const uint64_t kept_capacity = 1 << 20;

} // namespace

vond_render_runs::~vond_render_runs() {
    free(bytes);
}

void vond_render_runs::append_pending(const char *text, size_t length) {
    if (!text || !length) return;
    if (size + length > capacity) {
        uint64_t wanted = capacity ? capacity : first_capacity;
        while (wanted < size + length)
            wanted *= 2;
        char *grown = static_cast<char *>(realloc(bytes, wanted));
        if (!grown) {
            if (debug_log_level > 0)
                vond_client_debug_printf("Error in vond_render_runs::append_pending(), out of "
                                         "memory at %llu bytes.\n",
                                         static_cast<unsigned long long>(size + length));
            exit(1);
        }
        bytes = grown;
        capacity = wanted;
    }
    memcpy(bytes + size, text, length);
    size += length;
}

void vond_render_runs::flush(uint32_t rgb, int flags, int code) {
    runs.push_back(
        {pending_start, rgb & 0xFFFFFF, static_cast<uint8_t>(flags), static_cast<uint8_t>(code)});
    pending_start = size;
}

void vond_render_runs::clear() {
    size = pending_start = 0;
    if (capacity > kept_capacity) {
        free(bytes);
        bytes = nullptr;
        capacity = 0;
    }
    std::vector<vond_render_list>().swap(runs);
}

const char *vond_render_runs::run_text(size_t index, size_t *length) const {
    uint64_t start = runs[index].start;
    uint64_t end = index + 1 < runs.size() ? runs[index + 1].start : pending_start;
    if (length) *length = static_cast<size_t>(end - start);
    return bytes ? bytes + start : "";
}

size_t vond_render_runs::memory_bytes() const {
    return static_cast<size_t>(capacity) + runs.capacity() * sizeof(vond_render_list);
}
