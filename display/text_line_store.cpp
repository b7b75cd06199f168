#include "display/text_line_store.h"

#include "runtime/debug_log.h"

#include <cstdlib>
#include <cstring>

namespace {

// The buffer starts at 64 KiB and doubles; large buffers grow by remapping.
const uint64_t first_capacity = 65536;
// A cleared store keeps a buffer up to this size for reuse.
const uint64_t kept_capacity = 1 << 20;
// Offsets are kept in 40 bits.
const uint64_t max_text_bytes = (uint64_t(1) << 40) - 1;

} // namespace

vond_text_line_store::vond_text_line_store() {
    lines.push_back({0, 0, 0});
}

vond_text_line_store::~vond_text_line_store() {
    free(bytes);
}

void vond_text_line_store::set_glyph_widths(const int32_t table[256]) {
    memcpy(widths, table, sizeof(widths));
    current_unbreakable = 0;
}

void vond_text_line_store::set_wrap(int wrap, int width) {
    if (wrap != wrap_on || width != wrap_width) current_unbreakable = 0;
    wrap_on = wrap;
    wrap_width = width;
}

void vond_text_line_store::reserve(size_t extra) {
    if (size + extra <= capacity) return;
    uint64_t wanted = capacity ? capacity : first_capacity;
    while (wanted < size + extra)
        wanted *= 2;
    char *grown = static_cast<char *>(realloc(bytes, wanted));
    if (!grown || size + extra > max_text_bytes) {
        // As with an exhausted pool: the program cannot go on without it.
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in vond_text_line_store::reserve(), out of memory at "
                                     "%llu bytes.\n",
                                     static_cast<unsigned long long>(size + extra));
        exit(1);
    }
    bytes = grown;
    capacity = wanted;
}

int64_t vond_text_line_store::width_of(const char *from, const char *to) const {
    int64_t w = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(from);
         p < reinterpret_cast<const unsigned char *>(to); ++p)
        w += widths[*p];
    return w;
}

int vond_text_line_store::break_current() {
    int breaks = 0;
    for (;;) {
        vond_textctrl_line &cur = lines.back();
        const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes + cur.start);
        const uint32_t n = cur.length;
        int64_t sum = 0, sum_at_blank = 0;
        uint32_t after_blank = 0, k = 0;
        bool reached = false;
        for (; k < n; ++k) {
            sum += widths[s[k]];
            if (sum >= wrap_width) {
                reached = true;
                break;
            }
            // A blank counts only after its own width test.
            if (s[k] == ' ' || s[k] == '\t') {
                after_blank = k + 1;
                sum_at_blank = sum;
            }
        }
        if (!reached) return breaks;
        uint32_t at;
        int64_t upper_width;
        if (after_blank) {
            at = after_blank;
            upper_width = sum_at_blank;
        } else if (k == 0) {
            current_unbreakable = 1;
            return breaks;
        } else {
            at = k;
            upper_width = sum - widths[s[k]];
        }
        vond_textctrl_line tail = {cur.start + at, n - at, 0};
        cur.length = at;
        cur.ends_with_newline = 0;
        lines.push_back(tail);
        ++breaks;
        current_width -= upper_width;
        if (current_width < wrap_width) return breaks;
    }
}

int vond_text_line_store::extend_current(uint32_t length, int64_t width) {
    lines.back().length += length;
    current_width += width;
    if (!wrap_on || wrap_width < 1 || current_unbreakable || current_width < wrap_width) return 0;
    return break_current();
}

int vond_text_line_store::split_into_lines(const char *from, const char *to) {
    int added = 0;
    const char *p = from;
    for (;;) {
        const char *lf = static_cast<const char *>(memchr(p, '\n', to - p));
        const char *stop = lf ? lf : to;
        added += extend_current(static_cast<uint32_t>(stop - p), width_of(p, stop));
        if (!lf) return added;
        lines.back().ends_with_newline = 1;
        lines.push_back({static_cast<uint64_t>(lf + 1 - bytes), 0, 0});
        current_width = 0;
        current_unbreakable = 0;
        ++added;
        p = lf + 1;
    }
}

int vond_text_line_store::append(const char *text, size_t length, uint32_t rgb) {
    if (!text || !length) return 0;
    // A single line longer than 32 bits of length is split by force.
    if (lines.back().length + static_cast<uint64_t>(length) > UINT32_MAX - 1) {
        size_t half = length / 2;
        int a = append(text, half, rgb);
        return a + append(text + half, length - half, rgb);
    }
    reserve(length);
    rgb &= 0xFFFFFF;
    if (runs.empty() || runs.back().rgb() != rgb) runs.push_back({size << 24 | rgb});
    char *start = bytes + size;
    memcpy(start, text, length);
    size += length;
    return split_into_lines(start, start + length);
}

void vond_text_line_store::rewrap() {
    lines.clear();
    lines.push_back({0, 0, 0});
    current_width = 0;
    current_unbreakable = 0;
    if (size) split_into_lines(bytes, bytes + size);
}

void vond_text_line_store::clear() {
    size = 0;
    if (capacity > kept_capacity) {
        free(bytes);
        bytes = nullptr;
        capacity = 0;
    }
    std::vector<vond_textctrl_chunk>().swap(runs);
    std::vector<vond_textctrl_line>().swap(lines);
    lines.push_back({0, 0, 0});
    current_width = 0;
    current_unbreakable = 0;
}

uint32_t vond_text_line_store::colour_at(uint64_t offset, uint64_t *run_end) const {
    if (runs.empty()) {
        if (run_end) *run_end = UINT64_MAX;
        return 0;
    }
    // The last run that starts at or before offset.
    size_t lo = 0, hi = runs.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (runs[mid].start() <= offset)
            lo = mid;
        else
            hi = mid;
    }
    if (run_end) *run_end = lo + 1 < runs.size() ? runs[lo + 1].start() : UINT64_MAX;
    return runs[lo].rgb();
}

size_t vond_text_line_store::memory_bytes() const {
    return static_cast<size_t>(capacity) + runs.capacity() * sizeof(vond_textctrl_chunk) +
           lines.capacity() * sizeof(vond_textctrl_line);
}
