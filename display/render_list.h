// vond_render_runs: the second record of everything an ANSI display showed,
// as coloured runs with their attributes. Logs are written from it and the
// text control is refilled from it. The text lives once in a growing byte
// buffer; the run being collected is the text after the last closed run and
// has no length limit.
#pragma once

#include "display/growing_array.h"

#include <cstddef>
#include <cstdint>

// One closed run.
struct vond_render_list {
    uint64_t start; // offset of its text
    uint32_t rgb;   // 0xRRGGBB
    uint8_t flags;  // 4 bright, 8 dim, 2 blink, 0x10 reverse
    uint8_t code;   // 0 or '1'..'7'
};

class vond_render_runs {
  public:
    vond_render_runs() = default;
    vond_render_runs(const vond_render_runs &) = delete;
    vond_render_runs &operator=(const vond_render_runs &) = delete;

    // Adds text to the run being collected.
    void append_pending(const char *text, size_t length);
    bool pending_empty() const { return bytes.size() == pending_start; }
    // Closes the run being collected with these attributes.
    void flush(uint32_t rgb, int flags, int code);
    // Drops every run, the collected text too.
    void clear();

    size_t count() const { return runs.size(); }
    const vond_render_list &run(size_t index) const { return runs[index]; }
    const char *run_text(size_t index, size_t *length) const;
    uint64_t text_bytes() const { return bytes.size(); }
    size_t memory_bytes() const;

  private:
    // Address space set aside (only what is written becomes resident).
    vond_growing_array<char> bytes{size_t(1) << 34};
    vond_growing_array<vond_render_list> runs{size_t(1) << 28};
    uint64_t pending_start = 0;
};
