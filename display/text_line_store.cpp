/*
 * Keeps all received text in one growing buffer, along with colour runs, tab records and a table
 * of row starts that wraps the text by glyph width. append adds the bytes and opens a new run when
 * colour or flags change. When lines are kept, it passes the new bytes to split_into_lines, which
 * starts a row at each line feed and calls break_current once a row reaches wrap_width. Each row
 * entry is its start offset shifted left by one, with the low bit set for a row that follows a
 * line feed. rewrap rebuilds the whole table from display_start.
 */
#include "display/text_line_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Offsets are kept in 40 bits.
const uint64_t max_text_bytes = (uint64_t(1) << 40) - 1;

} // namespace

vond_text_line_store::vond_text_line_store() {
    // There is always at least one row, possibly empty.
    start_line(0, false);
}

void vond_text_line_store::start_line(uint64_t offset, bool after_newline) {
    // E.g. offset 100 after a line feed is stored as 201; covered_end equal to current_start means
    // the current row is empty.
    lines.push_back(offset << 1 | (after_newline ? 1 : 0));
    current_start = offset;
    covered_end = offset;
}

// A row's end is the next entry's start less one if that row follows a line feed, so the line feed
// is excluded: entries 0 and 11 give row 0 start 0, length 4, newline 1. The last row ends at
// covered_end. An index out of range gives an empty ref.
vond_textctrl_line_ref vond_text_line_store::line(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(lines.size())) return {};
    const size_t at = static_cast<size_t>(index);
    const uint64_t start = lines[at] >> 1;
    const uint64_t next = at + 1 < lines.size() ? lines[at + 1] : 0;
    const uint64_t newline = next & 1;
    const uint64_t end = at + 1 < lines.size() ? (next >> 1) - newline : covered_end;
    return vond_textctrl_line_ref(
        {start, static_cast<uint32_t>(end - start), static_cast<uint32_t>(newline)});
}

void vond_text_line_store::set_glyph_widths(const int32_t table[256]) {
    memcpy(widths, table, sizeof(widths));
    // Lets the current row be tried again on the next extension; rows already broken are not
    // rewrapped.
    current_unbreakable = 0;
}

void vond_text_line_store::set_wrap(int wrap, int width) {
    if (wrap != wrap_on || width != wrap_width) current_unbreakable = 0;
    wrap_on = wrap;
    wrap_width = width;
}

int64_t vond_text_line_store::width_of(const char *from, const char *to) const {
    int64_t w = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(from);
         p < reinterpret_cast<const unsigned char *>(to); ++p)
        w += widths[*p];
    return w;
}

// Breaks the current row after its last blank before the width reaches wrap_width, or before the
// crossing character when there is no blank, and repeats for the rest; returns the number of
// breaks. A first character that alone reaches the width marks the row unbreakable.
int vond_text_line_store::break_current() {
    int breaks = 0;
    // After a break, the characters between the break and the one that
    // crossed the edge were measured already (they hold no blank): the next
    // row's scan starts after them with their width.
    uint32_t resume = 0;
    int64_t carried = 0;
    for (;;) {
        const uint64_t start = current_start;
        const unsigned char *s = reinterpret_cast<const unsigned char *>(text.data() + start);
        const uint32_t n = static_cast<uint32_t>(covered_end - start);
        int64_t sum = carried, sum_at_blank = 0;
        uint32_t after_blank = 0, k = resume;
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
        // With 10-pixel glyphs and wrap 35, "a bcd" crosses at 'c' (k 3). The break goes after the
        // blank (at 2, upper 20), carried is 40 - 10 - 20 = 10 for 'b', and resume is 1, so the
        // next scan starts at 'c' with a sum of 10.
        carried = sum - widths[s[k]] - upper_width;
        resume = k - at;
        lines.push_back((start + at) << 1);
        current_start = start + at;
        ++breaks;
        current_width -= upper_width;
        // Stops once what remains is narrower than the wrap width; otherwise it scans the new row.
        if (current_width < wrap_width) return breaks;
    }
}

int vond_text_line_store::extend_current(uint32_t length, int64_t width) {
    covered_end += length;
    current_width += width;
    // Breaks only with wrapping on, a positive width, a row not marked unbreakable, and a total
    // width that has reached the limit.
    if (!wrap_on || wrap_width < 1 || current_unbreakable || current_width < wrap_width) return 0;
    return break_current();
}

int vond_text_line_store::split_into_lines(const char *from, const char *to) {
    int added = 0;
    const char *p = from;
    for (;;) {
        const char *lf = static_cast<const char *>(memchr(p, '\n', to - p));
        const char *stop = lf ? lf : to;
        // The INT64_MAX / 2 width keeps break_current looping until no crossing is found.
        if (lf && wrap_on && wrap_width >= 1 && covered_end == current_start) {
            // A whole line: the breaks come from one scan, and its width is
            // not needed once the line feed has ended it.
            covered_end += static_cast<uint64_t>(stop - p);
            current_width = INT64_MAX / 2;
            added += break_current();
        } else {
            added += extend_current(static_cast<uint32_t>(stop - p), width_of(p, stop));
        }
        if (!lf) return added;
        // The new row begins after the line feed, so the line feed itself belongs to no row.
        start_line(static_cast<uint64_t>(lf + 1 - text.data()), true);
        current_width = 0;
        current_unbreakable = 0;
        ++added;
        p = lf + 1;
    }
}

int vond_text_line_store::append(const char *piece, size_t length, uint32_t rgb, int flags,
                                 int code) {
    // Null, empty or overflowing input adds nothing and returns 0; otherwise returns the rows
    // added.
    if (!piece || !length || text.size() + length > max_text_bytes) return 0;
    // A single line longer than 32 bits of length is split by force.
    if (covered_end - current_start + static_cast<uint64_t>(length) > UINT32_MAX - 1) {
        size_t half = length / 2;
        int a = append(piece, half, rgb, flags, code);
        return a + append(piece + half, length - half, rgb, flags, code);
    }
    // A run goes on while colour and flags stay; it keeps its first code.
    const uint32_t style = (rgb & 0xFFFFFF) << 8 | static_cast<uint32_t>(flags >> 1 & 0xF);
    if (run_starts.empty() || (run_style(run_starts.size() - 1) & ~0xF0u) != style) {
        const uint32_t digit = code >= '1' && code <= '7' ? static_cast<uint32_t>(code - '0') : 0;
        push_run(text.size(), style | digit << 4);
    }
    char *start = text.grow(length);
    memcpy(start, piece, length);
    return lines_kept ? split_into_lines(start, start + length) : 0;
}

// Styles get a 16-bit number. Once the table holds wide_style entries, an unknown style is kept
// per run in wide_styles and the run stores wide_style as the marker.
void vond_text_line_store::push_run(uint64_t offset, uint32_t style) {
    const size_t index = run_starts.size();
    run_starts.push_back(offset);
    auto known = style_numbers.find(style);
    if (known == style_numbers.end() && styles.size() < wide_style) {
        known = style_numbers.emplace(style, static_cast<uint16_t>(styles.size())).first;
        styles.push_back(style);
    }
    if (known == style_numbers.end()) wide_styles[index] = style;
    run_styles.push_back(known == style_numbers.end() ? wide_style : known->second);
}

void vond_text_line_store::set_lines_kept(bool kept) {
    // Turning keeping on, or asking for it again, rebuilds the table; turning it off only stops
    // splitting of new text.
    if (kept == lines_kept && !kept) return;
    lines_kept = kept;
    if (kept) rewrap();
}

void vond_text_line_store::set_display_start(uint64_t offset) {
    // Clamped to the text size, then the table is rebuilt.
    display_start = std::min<uint64_t>(offset, text.size());
    rewrap();
}

void vond_text_line_store::note_tab(uint64_t offset, int blanks) {
    // The blank count keeps only its low four bits. has_tabs and received_text search these with
    // lower_bound, which needs the records in offset order.
    tabs.push_back(offset << 4 | static_cast<uint64_t>(blanks & 0xF));
}

bool vond_text_line_store::has_tabs(uint64_t from, uint64_t to) const {
    auto at = std::lower_bound(tabs.begin(), tabs.end(), from << 4);
    // True if any tab record lies in [from, to).
    return at != tabs.end() && (*at >> 4) < to;
}

// Appends the text as received, putting back one tab for each recorded run of blanks: a record at
// offset 10 with 4 blanks, over 0 to 20, copies 0 to 9, then '\t', and continues at 14. Returns
// whether any tab was restored.
bool vond_text_line_store::received_text(uint64_t from, uint64_t to, std::string *out) const {
    bool any = false;
    for (auto at = std::lower_bound(tabs.begin(), tabs.end(), from << 4);
         at != tabs.end() && (*at >> 4) < to; ++at) {
        const uint64_t blanks_at = *at >> 4;
        out->append(text.data() + from, static_cast<size_t>(blanks_at - from));
        out->push_back('\t');
        from = std::min(to, blanks_at + (*at & 0xF));
        any = true;
    }
    out->append(text.data() + from, static_cast<size_t>(to - from));
    return any;
}

void vond_text_line_store::rewrap() {
    // Every row is rebuilt from display_start over all stored text, and only when lines are kept.
    lines.reset();
    start_line(display_start, false);
    current_width = 0;
    current_unbreakable = 0;
    if (lines_kept && text.size() > display_start)
        split_into_lines(text.data() + display_start, text.data() + text.size());
}

// Empties text, runs, styles, tabs and rows and restarts row 0; glyph widths, wrap settings and
// lines_kept are unchanged.
void vond_text_line_store::clear() {
    text.clear();
    run_starts.clear();
    run_styles.clear();
    styles.clear();
    style_numbers.clear();
    wide_styles.clear();
    tabs.clear();
    tabs.shrink_to_fit();
    display_start = 0;
    lines.clear();
    start_line(0, false);
    current_width = 0;
    current_unbreakable = 0;
}

size_t vond_text_line_store::run_index_at(uint64_t offset) const {
    return run_starts.last_at_or_below(offset);
}

// Gives the colour of the run covering offset, and the start of the next run in *run_end, or
// UINT64_MAX for the last run. With no runs it gives 0 and UINT64_MAX.
uint32_t vond_text_line_store::colour_at(uint64_t offset, uint64_t *run_end) const {
    if (run_starts.empty()) {
        if (run_end) *run_end = UINT64_MAX;
        return 0;
    }
    const size_t run = run_index_at(offset);
    if (run_end) *run_end = run + 1 < run_starts.size() ? run_start(run + 1) : UINT64_MAX;
    return run_rgb(run);
}

size_t vond_text_line_store::memory_bytes() const {
    return text.size() + run_starts.memory_bytes() + run_styles.size() * sizeof(uint16_t) +
           styles.size() * sizeof(uint32_t) + lines.memory_bytes() + tabs.size() * sizeof(uint64_t);
}
