// vond_textctrl: positions, selection, the primary selection, URL clicks and
// mouse input.
#include "display/text_control.h"

#include "display/ansi_display.h"
#include "display/clipboard.h"
#include "display/display_host.h"
#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"
#include "runtime/url_finder.h"

#include <cstring>
#include <string>
#include <wx/event.h>
#include <wx/string.h>

namespace {

// Rounds toward negative infinity, where / truncates toward zero: floor_div(-1, 16) is -1 while -1
// / 16 is 0. This is what gives rows above the bottom row negative row numbers. b must not be
// zero.
int floor_div(int a, int b) {
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

void vond_textctrl::clear_selection() {
    selection_shown = 0;
    sel_start_line = sel_start_offset = sel_end_line = sel_end_offset = 0;
    anchor_line = anchor_offset = drag_line = drag_offset = 0;
    redraw();
}

// Orders anchor and drag so that start comes before end, with both ends inclusive. It is called on
// every drag move, so the clipboard follows the selection as it changes.
void vond_textctrl::finish_selection() {
    if (anchor_line < drag_line || (anchor_line == drag_line && anchor_offset < drag_offset)) {
        sel_start_line = anchor_line;
        sel_start_offset = anchor_offset;
        sel_end_line = drag_line;
        sel_end_offset = drag_offset;
    } else {
        sel_start_line = drag_line;
        sel_start_offset = drag_offset;
        sel_end_line = anchor_line;
        sel_end_offset = anchor_offset;
    }
    copy_selection_to_clipboard();
    redraw();
}

// Joins the selected lines, adding '\n' only after lines that ended with a line feed, so wrapped
// rows rejoin without a break.
void vond_textctrl::copy_selection_to_clipboard() {
    // The clipboard keeps at most this much; more would only be cut there.
    const size_t limit = clipboard_text_limit - 1;
    std::string out;
    // Clamps [from, to] to the line and appends no more than the room left; an empty line gives to
    // = -1, so nothing is added.
    auto add = [&](const vond_textctrl_line &ln, int64_t from, int64_t to) {
        if (from < 0) from = 0;
        if (to >= static_cast<int64_t>(ln.length)) to = static_cast<int64_t>(ln.length) - 1;
        if (from > to || out.size() >= limit) return;
        size_t n = static_cast<size_t>(to - from + 1);
        if (n > limit - out.size()) n = limit - out.size();
        out.append(store.text_at(ln.start + from), n);
    };
    // Every line is checked before anything is copied, so a missing line leaves the clipboard
    // unchanged.
    for (int i = sel_start_line; i <= sel_end_line; ++i) {
        if (!store.line(i)) {
            if (debug_log_level > 1)
                vond_client_debug_printf("Error in copy_selection_to_clipboard(), line %d NULL.\n",
                                         i);
            return;
        }
    }
    const vond_textctrl_line first = *store.line(sel_start_line);
    if (sel_start_line == sel_end_line) {
        add(first, sel_start_offset, sel_end_offset);
    } else {
        // INT64_MAX means "to the end of the line"; add clamps it to the line's length.
        add(first, sel_start_offset, INT64_MAX);
        if (first.ends_with_newline && out.size() < limit) out += '\n';
        for (int i = sel_start_line + 1; i < sel_end_line && out.size() < limit; ++i) {
            const vond_textctrl_line ln = *store.line(i);
            add(ln, 0, INT64_MAX);
            if (ln.ends_with_newline && out.size() < limit) out += '\n';
        }
        add(*store.line(sel_end_line), 0, sel_end_offset);
    }
    // Bytes of 128 and above (only the client's own text can hold them) are
    // taken as Latin-1 and transliterated on the way out.
    set_clipboard_data(wxString(out.data(), wxConvISO8859_1, out.size()));
}

// Maps a pixel to a line and a character; with a non-positive line height both outputs are 0.
void vond_textctrl::translate_xy_to_line_and_offset(int x, int y, int *line_out, int *offset_out) {
    int line = 0, offset = 0;
    const int h = line_height;
    if (h <= 0) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_textctrl::translate_xy_to_line_and_offset(), font height %d.\n", h);
    } else {
        int width = 0, H = 0;
        GetClientSize(&width, &H);
        int64_t l;
        // Bottom-anchored: view_line occupies the bottom row. With H 100 and h 16, y 90 gives
        // floor_div(6, 16) = 0 (view_line) and y 80 gives -1 (the line above). Top-anchored: row y
        // / h counts down from view_line.
        if (!top_anchored)
            l = static_cast<int64_t>(view_line) + floor_div(y - (H - h), h);
        else
            l = static_cast<int64_t>(view_line > 0 ? view_line : 0) + floor_div(y, h);
        const int last = store.last_line();
        if (l < 0) l = 0;
        if (l > last) l = last;
        line = static_cast<int>(l);
        const vond_textctrl_line_ref ln = store.line(line);
        // A missing line falls back to the last line at offset 0.
        if (!ln) {
            if (line != 0 && debug_log_level > 1)
                vond_client_debug_printf(
                    "Error in vond_textctrl::translate_xy_to_line_and_offset(), null line %d\n",
                    line);
            line = last;
            offset = 0;
        } else {
            // The offset is the first character whose cumulative width reaches x: with 8-pixel
            // glyphs, x 20 gives 2. An x past the end of the line gives the line's length.
            const int64_t target = x > 0 ? x : 0;
            const unsigned char *s =
                reinterpret_cast<const unsigned char *>(store.text_at(ln->start));
            int64_t sum = 0;
            uint32_t k = 0;
            for (; k < ln->length; ++k) {
                sum += glyph_width[s[k]];
                if (sum >= target) break;
            }
            offset = static_cast<int>(k);
        }
    }
    if (line_out) *line_out = line;
    if (offset_out) *offset_out = offset;
}

// On a URL under the click, opens it (only when there is an owner) and selects its span, which
// also copies it. It then sets url_click_pending so that mouse_input_handler ignores the rest of
// this click. Returns 1 if a URL was found.
int vond_textctrl::url_clicked_on(int line, int offset) {
    const vond_textctrl_line_ref ln = store.line(line);
    if (!ln) {
        if (line != 0 && debug_log_level > 1)
            vond_client_debug_printf("Error in url_clicked_on(), null line %d.\n", line);
        return 0;
    }
    // The line's text as the URL finder wants it: terminated, at most 5999.
    char text[vond_fixed_string::capacity];
    size_t n = ln->length < sizeof(text) - 1 ? ln->length : sizeof(text) - 1;
    memcpy(text, store.text_at(ln->start), n);
    text[n] = 0;
    vond_fixed_string url;
    int start = 0, end = 0;
    if (!find_url_at_column(url, text, offset, &start, &end)) return 0;
    if (owner) host.open_url(url.text());
    anchor_line = drag_line = line;
    anchor_offset = start;
    drag_offset = end;
    selection_shown = 1;
    finish_selection();
    url_click_pending = 1;
    return 1;
}

int vond_textctrl::url_clicked_on_if_enabled(int line, int offset) {
    return url_hotlinking ? url_clicked_on(line, offset) : 0;
}

// Returns 'x' for a missing line or an offset outside it; the log shows how far the offset passed
// the line's length.
char vond_textctrl::get_char_from_line_and_offset(int line, int offset) {
    const vond_textctrl_line_ref ln = store.line(line);
    if (!ln) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in get_char_from_line_and_offset(), null line %d.\n",
                                     line);
        return 'x';
    }
    if (offset < 0 || static_cast<uint32_t>(offset) >= ln->length) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in get_char_from_line_and_offset(), remaining offset "
                                     "was %d for line %d.\n",
                                     offset - static_cast<int>(ln->length), line);
        return 'x';
    }
    return store.text_at(ln->start)[offset];
}

void vond_textctrl::capture_mouse() {
    // The flag keeps repeated calls from grabbing twice.
    if (mouse_captured) return;
    // The toolkit can only grab for a window that is on screen.
    if (!IsShownOnScreen() || HasCapture()) return;
    CaptureMouse();
    mouse_captured = 1;
}

void vond_textctrl::release_mouse() {
    if (HasCapture()) ReleaseMouse();
    // The flag is cleared even when capture was already gone.
    mouse_captured = 0;
}

// Only ever lengthens the counters it shares with the colour flashes, and registers the animation
// only when they were idle, as parse_colorflash does.
void vond_textctrl::start_flash_counters(int steps) {
    if (flash_steps_left >= steps) return;
    bool was_idle = flash_steps_left <= 0;
    flash_shown_step = 0;
    flash_steps_left = steps;
    flash_elapsed = 0;
    flash_interval = 15;
    if (was_idle) register_animation();
}

void vond_textctrl::mouse_input_handler(wxMouseEvent &event) {
    // Cleared on every event, so auto-scroll continues only while drag events keep arriving
    // outside the window.
    autoscroll_speed = 0;
    const bool wheel = event.GetEventType() == wxEVT_MOUSEWHEEL;
    const bool held = event.LeftIsDown() || event.MiddleIsDown() || event.RightIsDown();
    if (held || wheel) {
        // While a URL click is pending, every held-button or wheel event is swallowed, and a left
        // release ends the pending state.
        if (url_click_pending) {
            if (event.LeftUp()) url_click_pending = 0;
            return;
        }
        if (wheel) {
            // Each wheel step scrolls three rows, with positive steps scrolling up.
            int steps = wheel_steps.steps(event);
            for (; steps > 0 && owner; --steps) {
                owner->scroll_lock();
                owner->scroll_up(3);
            }
            for (; steps < 0 && owner; ++steps) {
                owner->scroll_lock();
                owner->scroll_down(3);
            }
            return;
        }
    } else {
        // With no button held, only a left release gets past this point.
        if (!event.LeftUp()) return;
        if (url_click_pending) {
            url_click_pending = 0;
            return;
        }
    }
    // The right button releases the scroll lock and does nothing else.
    if (event.RightIsDown()) {
        if (owner) owner->scroll_unlock();
        return;
    }
    if (event.MiddleDown() || event.MiddleDClick()) {
        host.paste_into_input_line();
        return;
    }
    if (!event.LeftIsDown() && !event.LeftUp()) return;

    int width = 0, H = 0;
    GetClientSize(&width, &H);
    int x = event.GetX(), y = event.GetY();
    // A pointer left of the window is taken as the right end of the row above.
    if (x < 0) {
        x = width;
        y -= line_height;
    }
    int line = 0, offset = 0;
    translate_xy_to_line_and_offset(x, y, &line, &offset);

    // URL hotlinks take the click first; otherwise a new anchor is set and the mouse captured.
    if (event.LeftDown()) {
        if (url_hotlinking && url_clicked_on(line, offset)) return;
        selection_shown = 0;
        anchor_line = drag_line = line;
        anchor_offset = drag_offset = offset;
        capture_mouse();
        redraw();
    } else if (event.Dragging() && event.LeftIsDown()) {
        drag_line = line;
        drag_offset = offset;
        const int rows = H > 0 ? H : 1;
        // The speed grows with the distance outside the window and truncates toward zero. With
        // line_height 16 and H 200, y -50 gives 16·-50·2/200 = -8 (up 8), while y -5 gives
        // -160/200 = 0 (no scroll).
        if (y < 0 || y > H) {
            autoscroll_speed =
                y < 0 ? line_height * y * 2 / rows : line_height * (y - H) * 2 / rows;
            start_flash_counters(15);
            // Parks the drag end at the top or well below the bottom until animation_callback
            // moves it.
            translate_xy_to_line_and_offset(0, y < 0 ? 0 : 2 * H, &drag_line, &drag_offset);
        } else if (drag_line != anchor_line || drag_offset != anchor_offset) {
            if (owner) owner->scroll_lock();
        }
    } else if (event.LeftUp()) {
        // The final position is taken only for a press that this control captured.
        if (mouse_captured) {
            release_mouse();
            drag_line = line;
            drag_offset = offset;
        }
    }

    // A selection that has collapsed back to its anchor is still finished, so the redraw and the
    // clipboard follow it.
    if (drag_line != anchor_line || drag_offset != anchor_offset) {
        selection_shown = 1;
        finish_selection();
    } else if (selection_shown) {
        finish_selection();
    }
}

// The lost capture ends the drag: the selection is finished once, then hidden.
void vond_textctrl::mouse_event_handler(wxMouseCaptureLostEvent &) {
    if (debug_log_level > 1) vond_client_debug_printf("vond_textctrl::mouse_event_handler()\n");
    if (selection_shown) {
        finish_selection();
        selection_shown = 0;
    }
    mouse_captured = 0;
}
