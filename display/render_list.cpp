/*
 * Reads runs and their text from the attached line store; with no store, count() and text_bytes()
 * give 0.
 */
#include "display/render_list.h"

#include "display/text_line_store.h"

size_t vond_render_runs::count() const {
    return store ? store->run_count() : 0;
}

vond_render_list vond_render_runs::run(size_t index) const {
    return {store->run_start(index), store->run_rgb(index),
            static_cast<uint8_t>(store->run_flags(index)),
            static_cast<uint8_t>(store->run_code(index))};
}

const char *vond_render_runs::run_text(size_t index, size_t *length) const {
    const uint64_t start = store->run_start(index);
    // A run ends where the next one starts; the last run ends at the end of the text.
    const uint64_t end =
        index + 1 < store->run_count() ? store->run_start(index + 1) : store->text_bytes();
    if (!store->has_tabs(start, end)) {
        if (length) *length = static_cast<size_t>(end - start);
        // With no tabs, the text points straight into the store; an empty store gives an empty
        // string instead.
        return store->text_bytes() ? store->text_at(start) : "";
    }
    // With tabs, the text is rebuilt into the member buffer, so the pointer lasts only until the
    // next call.
    received.clear();
    store->received_text(start, end, &received);
    if (length) *length = received.size();
    return received.data();
}

uint64_t vond_render_runs::text_bytes() const {
    return store ? store->text_bytes() : 0;
}
