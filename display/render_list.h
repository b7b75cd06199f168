// vond_render_runs: everything an ANSI display showed, as coloured runs with
// their attributes, as received (tabs not expanded). Logs are written from
// it. It is a view of the text control's store, which holds the text and the
// runs once for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class vond_text_line_store;

// One run.
struct vond_render_list {
    uint64_t start; // offset of its text in the store
    uint32_t rgb;   // 0xRRGGBB
    uint8_t flags;  // 4 bright, 8 dim, 2 blink, 0x10 reverse
    uint8_t code;   // 0 or '1'..'7'
};

class vond_render_runs {
  public:
    explicit vond_render_runs(const vond_text_line_store *store = nullptr) : store(store) {}
    vond_render_runs(const vond_render_runs &) = delete;
    vond_render_runs &operator=(const vond_render_runs &) = delete;

    void attach(const vond_text_line_store *to) { store = to; }

    size_t count() const;
    vond_render_list run(size_t index) const;
    // The run's text as received; valid until the next call.
    const char *run_text(size_t index, size_t *length) const;
    uint64_t text_bytes() const;

  private:
    const vond_text_line_store *store;
    // A run whose tabs were expanded is put back together here.
    mutable std::string received;
};
