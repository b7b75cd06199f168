// vond_textctrl: construction, adding text, colours, fonts and the view.
#include "display/text_control.h"

#include "display/display_host.h"
#include "display/glyph_font.h"
#include "runtime/debug_log.h"

#include <cstring>
#include <wx/event.h>

// Shared by every text control.
const vond_rgb vond_textctrl_selection_colour = {64, 64, 64};

// clang-format off
wxBEGIN_EVENT_TABLE(vond_textctrl, vond_embedded_window)
    EVT_SET_FOCUS(vond_textctrl::focus_handler)
    EVT_MOUSE_CAPTURE_LOST(vond_textctrl::mouse_event_handler)
    EVT_MOUSE_EVENTS(vond_textctrl::mouse_input_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {

    // Packs 8-bit channels as 0xRRGGBB, masking each to its low byte; {64, 64, 64} gives 0x404040.
    uint32_t pack(const vond_rgb &c) {
        return static_cast<uint32_t>((c.red & 255) << 16 | (c.green & 255) << 8 | (c.blue & 255));
    }

} // namespace

vond_textctrl::vond_textctrl(wxWindow *parent, vond_display_host &host, wxWindowID id,
                             const wxString &name, const wxPoint &position, const wxSize &size,
                             long style)
    : vond_embedded_window(parent, id, name, position, size, style), host(host) {
    // Sizes the row buffer for the starting client height and asks for a full repaint.
    reset_row_extents();
}

vond_textctrl::~vond_textctrl() {
    // Capture taken during a drag is given back if the control is destroyed mid-drag.
    if (HasCapture()) ReleaseMouse();
}

// The store wraps at the current client width; it is called under line_mutex before the store
// changes.
void vond_textctrl::sync_wrap() {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    store.set_wrap(wrap, width);
}

// Moves the view only when lines were added, so text that stays on the current line leaves a
// scrolled view alone.
void vond_textctrl::follow_new_lines(int added) {
    if (added > 0 && !scroll_locked && !top_anchored) view_line = store.last_line();
}

void vond_textctrl::add_text(const char *text) {
    if (text) add_text(text, strlen(text));
}

void vond_textctrl::add_text(const char *text, size_t length) {
    if (!text) return;
    size_t skipped = 0;
    // Newlines are skipped only at the start of the first text after construction or clear(). The
    // flag drops even when the whole text is newlines.
    if (skip_leading_newlines) {
        while (skipped < length && text[skipped] == '\n')
            ++skipped;
        skip_leading_newlines = 0;
    }
    if (!length) return;
    // The line count before the append; its growth decides whether the view follows.
    int before = store.last_line();
    line_mutex.lock();
    sync_wrap();
    if (skipped) {
        // Kept for the logs, never shown.
        store_text(text, skipped, pack(text_color));
        // The skipped newlines are stored, and the display starts after them.
        store.set_display_start(store.text_bytes());
    }
    if (length > skipped) append_expanded(text + skipped, length - skipped);
    line_mutex.unlock();
    // While suspended the view stays put; resume_lines() moves it to the newest line.
    if (!lines_suspended) follow_new_lines(store.last_line() - before);
}

void vond_textctrl::store_text(const char *text, size_t length, uint32_t rgb) {
    store.append(text, length, rgb, run_flags, run_code);
}

// Column tracking: with column 5, "ab\ncd" sets column 2 (the bytes after the last line feed);
// without a line break the length is added. Either way the column is kept within 30 bits.
void vond_textctrl::append_expanded(const char *text, size_t length) {
    const uint32_t rgb = pack(text_color);
    if (!memchr(text, '\t', length)) {
        // No tabs: the text goes in as it is; only the column moves on.
        size_t k = length;
        while (k > 0 && text[k - 1] != '\n' && text[k - 1] != '\r')
            --k;
        if (k > 0)
            column = static_cast<int32_t>((length - k) & 0x3FFFFFFF);
        else
            column = static_cast<int32_t>((column + (length & 0x3FFFFFFF)) & 0x3FFFFFFF);
        store_text(text, length, rgb);
        return;
    }
    // Tabs become blanks up to the next multiple of 8 of the column; the
    // column counts across calls and restarts at carriage returns and line
    // feeds. Expanded in pieces, so any length of text is kept whole.
    char piece[4096];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        // Flushes once fewer than 8 bytes remain, since one tab adds up to 8 blanks; used then
        // never passes 4096.
        if (used > sizeof(piece) - 8) {
            store_text(piece, used, rgb);
            used = 0;
        }
        char c = text[i];
        if (c == '\t') {
            // Column 5 gives 3 blanks and column 8; column 8 gives 8 blanks and column 16.
            int blanks = 8 - column % 8;
            // The offset counts the piece bytes not yet stored, so it points at the first blank's
            // place in the store.
            store.note_tab(store.text_bytes() + used, blanks);
            memset(piece + used, ' ', blanks);
            used += blanks;
            column = (column / 8) * 8 + 8;
        } else {
            piece[used++] = c;
            column = (c == '\n' || c == '\r') ? 0 : column + 1;
        }
        // Keeping only the low three bits preserves the position within the tab stop, so the next
        // tab gets the same width.
        if (column > 0x3FFFFFFF) column &= 7;
    }
    if (used) store_text(piece, used, rgb);
}

void vond_textctrl::clear() {
    clear_selection();
    line_mutex.lock();
    view_line = 0;
    column = 0;
    // The next add_text again drops its leading newlines.
    skip_leading_newlines = 1;
    store.clear();
    line_mutex.unlock();
}

void vond_textctrl::rewrap() {
    clear_selection();
    line_mutex.lock();
    view_line = 0;
    sync_wrap();
    store.rewrap();
    line_mutex.unlock();
    follow_new_lines(store.last_line());
}

void vond_textctrl::set_colors(const vond_rgb &text, const vond_rgb &background_colour) {
    text_color = text;
    base_background = background_colour;
    // The base background is kept apart, so set_background() can change the drawn colour alone.
    background = background_colour;
    reset_row_extents();
}

void vond_textctrl::set_run_attributes(int flags, int code) {
    run_flags = flags;
    run_code = code;
}

void vond_textctrl::suspend_lines() {
    line_mutex.lock();
    lines_suspended = 1;
    // The store keeps the text but stops building lines until resume_lines().
    store.set_lines_kept(false);
    line_mutex.unlock();
}

void vond_textctrl::resume_lines() {
    clear_selection();
    line_mutex.lock();
    lines_suspended = 0;
    view_line = 0;
    sync_wrap();
    store.set_lines_kept(true);
    line_mutex.unlock();
    follow_new_lines(store.last_line());
}

void vond_textctrl::set_background(const vond_rgb &colour) {
    background = colour;
    reset_row_extents();
}

void vond_textctrl::set_font(vond_glyph_font *new_font) {
    int32_t widths[256];
    // A NULL font gives all widths 0 and height 0 less compact_mode.
    for (int c = 0; c < 256; ++c) {
        int w = 0;
        if (new_font) new_font->get_glyph_size(c, &w, nullptr);
        widths[c] = w;
    }
    int h = 0;
    if (new_font) new_font->get_glyph_size('f', nullptr, &h);
    h -= compact_mode;
    // Every login gives the text windows their font again: with the same
    // measures the lines wrap as they are, and a long history is not
    // re-wrapped (nor the selection lost) for nothing.
    const bool same_measures =
        font && h == line_height && memcmp(widths, glyph_width, sizeof widths) == 0;
    font = new_font;
    memcpy(glyph_width, widths, sizeof widths);
    line_height = h;
    if (!same_measures) {
        store.set_glyph_widths(glyph_width);
        rewrap();
    }
    reset_row_extents();
}

void vond_textctrl::get_char_metrics(int *max_width, int *height) const {
    int widest = 0;
    // Only printable ASCII, codes 32 to 126, counts towards the widest glyph.
    for (int c = 32; c <= 126; ++c)
        if (glyph_width[c] > widest) widest = glyph_width[c];
    if (max_width) *max_width = widest;
    if (height) *height = line_height;
}

int vond_textctrl::text_width(const char *text) const {
    int w = 0;
    // A NULL text gives 0; bytes are read unsigned so codes 128 to 255 index the table.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p)
        w += glyph_width[*p];
    return w;
}

void vond_textctrl::reset_row_extents() {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    // One extra row for a partly shown line; a height of 0 counts as 1. Height 100 with line
    // height 16 gives 7 rows.
    int count = height / (line_height > 1 ? line_height : 1) + 1;
    if (count < 1) count = 1;
    row_count = count;
    row_extent.assign(static_cast<size_t>(count), 0);
    repaint_all = 1;
}

int vond_textctrl::get_visible_line_count() {
    if (line_height <= 0) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_textctrl::get_visible_line_count(), font height %d.\n", line_height);
        // 20 stands in until a font with a height is set.
        return 20;
    }
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    int v = height / line_height;
    return v < 1 ? 1 : v;
}

void vond_textctrl::set_view_line(int v) {
    int last = store.last_line();
    // When not top-anchored, view_line may go up to last + visible, matching scroll position p =
    // view_line - visible in get_scroll_values().
    int high = top_anchored ? last : last + get_visible_line_count();
    if (v > high) v = high;
    if (v < 0) v = 0;
    view_line = v;
    redraw();
}

int vond_textctrl::set_view_from_scroll_position(int p) {
    // The reverse of get_scroll_values(): with 20 visible lines and no top anchor, position 0
    // gives view_line 20.
    int v = top_anchored ? p : p + get_visible_line_count();
    set_view_line(v);
    return view_line;
}

void vond_textctrl::get_scroll_values(int *position, int *range, int *thumb) {
    int v = get_visible_line_count();
    int last = store.last_line();
    int pos, rng;
    if (top_anchored) {
        pos = view_line;
        rng = last + v + 1;
    } else {
        pos = view_line - v;
        rng = last;
    }
    if (position) *position = pos;
    if (range) *range = rng;
    if (thumb) *thumb = v;
}

void vond_textctrl::update(bool) {
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    // Only a width change rewraps; a height change only resizes the row buffer.
    if (width != last_width) {
        rewrap();
        last_width = width;
    }
    reset_row_extents();
    redraw();
}

void vond_textctrl::focus_handler(wxFocusEvent &event) {
    // If the host does not move focus to the main input, the event goes on to default handling.
    if (!host.transfer_focus_main(this)) event.Skip();
}
