// vond_text_line_store: the scrollback's storage, kept compact so that a
// history of millions of lines stays cheap. The text lives once, in one
// growing byte buffer; colour runs (with the ANSI attributes the logs need)
// and display lines are small index records over it (a line is where it
// starts; it ends where the next begins). Appending costs only the new text,
// any display line is found in O(1) and its colour in O(log runs), and
// re-wrapping walks the text once. The same text and runs serve the
// window and the logs, so nothing is held twice.
// Word-wrapping breaks a line whose glyph widths reach the wrap width after
// its last blank before that point, else before the character that reaches
// it; a line whose first character already reaches it is never broken.
#pragma once

#include "display/growing_array.h"
#include "display/packed_offsets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// One display line: a stretch of the text without its line feed.
struct vond_textctrl_line {
    uint64_t start;
    uint32_t length;
    // 1 when a line feed ended the line; 0 when wrapping did, and for the
    // last, unfinished line.
    uint32_t ends_with_newline;
};

// A display line as the store hands it out: false (and equal to nullptr)
// where there is no such line.
class vond_textctrl_line_ref {
  public:
    vond_textctrl_line_ref() = default;
    explicit vond_textctrl_line_ref(const vond_textctrl_line &line) : value(line), found(true) {}
    explicit operator bool() const { return found; }
    const vond_textctrl_line *operator->() const { return &value; }
    const vond_textctrl_line &operator*() const { return value; }
    friend bool operator==(const vond_textctrl_line_ref &r, std::nullptr_t) { return !r.found; }
    friend bool operator==(std::nullptr_t, const vond_textctrl_line_ref &r) { return !r.found; }
    friend bool operator!=(const vond_textctrl_line_ref &r, std::nullptr_t) { return r.found; }
    friend bool operator!=(std::nullptr_t, const vond_textctrl_line_ref &r) { return r.found; }

  private:
    vond_textctrl_line value{0, 0, 0};
    bool found = false;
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

    // Appends text (line feeds end lines) in colour rgb with the ANSI
    // attributes flags and code; a new run starts when the colour or the
    // flags change. Returns the number of display lines it started (by line
    // feeds and by wrapping).
    int append(const char *text, size_t length, uint32_t rgb, int flags = 0, int code = 0);
    // While off, appended text is kept but no display lines are built;
    // turning it on rebuilds them.
    void set_lines_kept(bool kept);
    // Display lines begin at offset (the text before it is kept but not
    // shown); the lines are rebuilt.
    void set_display_start(uint64_t offset);
    // Notes that the blanks at offset stand for one tab of the text received
    // (offsets ascending).
    void note_tab(uint64_t offset, int blanks);
    // Rebuilds every display line from the text at the current widths.
    void rewrap();
    // Drops all text; one empty line remains.
    void clear();

    int32_t last_line() const { return static_cast<int32_t>(lines.size()) - 1; }
    // The line; none when index is outside 0..last_line.
    vond_textctrl_line_ref line(int64_t index) const;
    const char *text_at(uint64_t offset) const { return text.data() + offset; }
    // The last run that starts at or before offset (0 without runs).
    size_t run_index_at(uint64_t offset) const;
    // The colour of the byte at offset; *run_end gets the offset where the
    // next colour starts (UINT64_MAX for the last run). Black without text.
    uint32_t colour_at(uint64_t offset, uint64_t *run_end) const;
    // Pixel width of the line being filled.
    int64_t current_line_width() const { return current_width; }

    uint64_t text_bytes() const { return text.size(); }
    size_t run_count() const { return run_starts.size(); }
    // Run index: where it starts, its colour, its ANSI flags and code.
    uint64_t run_start(size_t index) const { return run_starts[index]; }
    uint32_t run_rgb(size_t index) const { return run_style(index) >> 8; }
    int run_flags(size_t index) const { return (run_style(index) & 0xF) << 1; }
    int run_code(size_t index) const {
        const int digit = run_style(index) >> 4 & 0xF;
        return digit ? '0' + digit : 0;
    }
    // The text from..to as it was received (tabs in place of their blanks),
    // appended to out; answers whether any tab was put back.
    bool received_text(uint64_t from, uint64_t to, std::string *out) const;
    bool has_tabs(uint64_t from, uint64_t to) const;
    // Bytes held by the buffer and the index tables.
    size_t memory_bytes() const;

  private:
    // A run's style: rgb << 8 | code digit << 4 | flags >> 1.
    uint32_t run_style(size_t index) const {
        const uint16_t at = run_styles[index];
        return at == wide_style ? wide_styles.at(index) : styles[at];
    }
    void push_run(uint64_t offset, uint32_t style);

    int64_t width_of(const char *from, const char *to) const;
    // Starts a display line at offset (the text before it is covered),
    // after a line feed or not.
    void start_line(uint64_t offset, bool after_newline);
    // Adds a stretch (no line feed) to the current line and wraps it.
    int extend_current(uint32_t length, int64_t width);
    int break_current();
    int split_into_lines(const char *from, const char *to);

    // Address space set aside for each (only what is written becomes
    // resident): 16 GiB of text, 256 Mi lines, 256 Mi colour runs.
    vond_growing_array<char> text{size_t(1) << 34};
    // Each display line as start << 1 | whether a line feed ended the line
    // before, in about two bytes: lines lie close together.
    vond_packed_offsets<uint16_t, 32> lines{size_t(1) << 28};
    // The current (last) line starts at current_start; the lines cover the
    // text up to covered_end.
    uint64_t current_start = 0;
    uint64_t covered_end = 0;
    // Runs take four bytes each: where a run starts, packed like the lines,
    // and its style as an index into the few distinct styles a game uses
    // (beyond 65 534 styles, the side table).
    vond_packed_offsets<uint16_t, 64> run_starts{size_t(1) << 28};
    static constexpr uint16_t wide_style = UINT16_MAX;
    vond_growing_array<uint16_t> run_styles{size_t(1) << 28};
    std::vector<uint32_t> styles;
    std::unordered_map<uint32_t, uint16_t> style_numbers;
    std::unordered_map<size_t, uint32_t> wide_styles;
    // Each tab's blanks: offset << 4 | count. Tabs are rare.
    std::vector<uint64_t> tabs;
    uint64_t display_start = 0;
    bool lines_kept = true;
    int32_t widths[256] = {};
    int wrap_on = 1;
    int wrap_width = 0;
    int64_t current_width = 0;
    // The current line's first character alone reaches the wrap width.
    int current_unbreakable = 0;
};
