// vond_text_line_store: the scrollback's storage, kept compact so that a
// history of millions of lines stays cheap. The text lives once, in one
// growing byte buffer; colour runs and display lines are small index records
// over it. Appending costs only the new text, any display line is found in
// O(1) and its colour in O(log runs), and re-wrapping walks the text once.
// Word-wrapping breaks a line whose glyph widths reach the wrap width after
// its last blank before that point, else before the character that reaches
// it; a line whose first character already reaches it is never broken.
#pragma once

#include "display/growing_array.h"

#include <cstddef>
#include <cstdint>

// One colour run: the byte offset where it starts (upper 40 bits) and its
// colour 0xRRGGBB (lower 24 bits).
struct vond_textctrl_chunk {
    uint64_t packed;
    uint64_t start() const { return packed >> 24; }
    uint32_t rgb() const { return static_cast<uint32_t>(packed & 0xFFFFFF); }
};

// One display line: a stretch of the text without its line feed.
struct vond_textctrl_line {
    uint64_t start;
    uint32_t length;
    // 1 when a line feed ended the line; 0 when wrapping did, and for the
    // last, unfinished line.
    uint32_t ends_with_newline;
};

class vond_text_line_store {
  public:
    vond_text_line_store();
    vond_text_line_store(const vond_text_line_store &) = delete;
    vond_text_line_store &operator=(const vond_text_line_store &) = delete;

    // Pixel widths of the 256 byte codes; the table is copied.
    void set_glyph_widths(const int32_t widths[256]);
    // wrap 0, or a width below 1, lets lines run on past the edge.
    void set_wrap(int wrap, int width);

    // Appends text (line feeds end lines) in colour rgb. Returns the number
    // of display lines it started (by line feeds and by wrapping).
    int append(const char *text, size_t length, uint32_t rgb);
    // Rebuilds every display line from the text at the current widths.
    void rewrap();
    // Drops all text; one empty line remains.
    void clear();

    int32_t last_line() const { return static_cast<int32_t>(lines.size()) - 1; }
    // The line, or NULL when index is outside 0..last_line.
    const vond_textctrl_line *line(int64_t index) const {
        return index >= 0 && index < static_cast<int64_t>(lines.size())
                   ? &lines[static_cast<size_t>(index)]
                   : nullptr;
    }
    const char *text_at(uint64_t offset) const { return text.data() + offset; }
    // The colour of the byte at offset; *run_end gets the offset where the
    // next colour starts (UINT64_MAX for the last run). Black without text.
    uint32_t colour_at(uint64_t offset, uint64_t *run_end) const;
    // Pixel width of the line being filled.
    int64_t current_line_width() const { return current_width; }

    uint64_t text_bytes() const { return text.size(); }
    size_t run_count() const { return runs.size(); }
    // Bytes held by the buffer and the two index tables.
    size_t memory_bytes() const;

  private:
    int64_t width_of(const char *from, const char *to) const;
    // Adds a stretch (no line feed) to the current line and wraps it.
    int extend_current(uint32_t length, int64_t width);
    int break_current();
    int split_into_lines(const char *from, const char *to);

    // Address space set aside for each (only what is written becomes
    // resident): 16 GiB of text, 256 Mi lines, 256 Mi colour runs.
    vond_growing_array<char> text{size_t(1) << 34};
    vond_growing_array<vond_textctrl_chunk> runs{size_t(1) << 28};
    vond_growing_array<vond_textctrl_line> lines{size_t(1) << 28};
    int32_t widths[256] = {};
    int wrap_on = 1;
    int wrap_width = 0;
    int64_t current_width = 0;
    // The current line's first character alone reaches the wrap width.
    int current_unbreakable = 0;
};
