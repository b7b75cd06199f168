// vond_ansi_display: the scroll model (follow or locked), the scroll bar,
// the layout of control and scroll bar, and the frame with its flash.
#include "display/ansi_display.h"

#include <algorithm>

#include "display/display_host.h"
#include "display/display_scrollbar.h"
#include "display/live_view.h"
#include "display/text_control.h"

#include <wx/event.h>

// Moves from following to locked only while following. With never_lock set the mode stays
// following, and only the redraws, the strip notice and the status bar refresh run. A real lock
// first jumps to the end, so the locked view starts at the newest text.
void vond_ansi_display::scroll_lock() {
    if (!following) return;
    if (!never_lock) {
        following = 0;
        textctrl->scroll_locked = 1;
        scroll_to_end();
    }
    redraw();
    textctrl->redraw();
    if (live_strip) live_strip->lock_changed();
    host.refresh_status_bar();
}

// Returns to following. The text control loses its lock flag before the jump to the end. The strip
// and the status bar are then told, as in scroll_lock.
void vond_ansi_display::scroll_unlock() {
    if (following) return;
    following = 1;
    textctrl->scroll_locked = 0;
    scroll_to_end();
    redraw();
    textctrl->redraw();
    if (live_strip) live_strip->lock_changed();
    host.refresh_status_bar();
}

// Locks at the current position; the scroll bar handler uses it for a thumb dragged above the end.
// Unlike scroll_lock it does not jump to the end, and it does not refresh the status bar. It does
// nothing when never_lock is set.
void vond_ansi_display::lock_without_moving() {
    if (!following || never_lock) return;
    following = 0;
    textctrl->scroll_locked = 1;
    redraw();
    textctrl->redraw();
    if (live_strip) live_strip->lock_changed();
}

void vond_ansi_display::scroll_to_end() {
    const int last = textctrl->get_last_line();
    const int v = textctrl->get_visible_line_count();
    // A top-anchored control stores its first visible line, so with last 99 and 20 visible lines
    // the end position is 80. Otherwise the position is the last line itself, 99.
    scroll_position = textctrl->top_anchored ? last + 1 - v : last;
    textctrl->set_view_line(scroll_position);
    sync_scrollbar();
}

void vond_ansi_display::scroll_by(int n) {
    const int last = textctrl->get_last_line();
    const int v = textctrl->get_visible_line_count();
    const bool top = textctrl->top_anchored != 0;
    // The sum is taken in 64 bits so a large n cannot overflow before it is clamped.
    int64_t p = static_cast<int64_t>(scroll_position) + n;
    // Bottom-anchored positions name the bottom visible line, so the lowest one that fills a page
    // is v - 1.
    const int lowest = top ? 0 : v - 1;
    // Split, the upper part reaches the end where it would show the
    // strip's first line.
    const int end = top ? last - v + 1 : live_rows ? last - live_rows + 1 : last;
    if (p < lowest) p = lowest;
    // Reaching the end while locked hands over to scroll_unlock, which sets the position itself;
    // scrolling down to the bottom therefore resumes following. For example, top-anchored with
    // last 99 and 20 visible lines, 75 + 10 is clamped to 80.
    if (p >= end) {
        p = end;
        if (!following) {
            scroll_unlock();
            return;
        }
    }
    scroll_position = static_cast<int32_t>(p);
    textctrl->set_view_line(scroll_position);
    sync_scrollbar();
}

namespace {

// Scrolling moves at most half a page at a time, and at least one line.
int half_page(int visible) {
    return visible / 2 > 0 ? visible / 2 : 1;
}

// Clamps a step into 1..half_page. With 20 visible lines, 3 stays 3, 50 becomes 10, and 0 or a
// negative step becomes 1.
int limit_step(int n, int visible) {
    int most = half_page(visible);
    if (n > most) return most;
    return n < 1 ? 1 : n;
}

} // namespace

void vond_ansi_display::scroll_up(int n) {
    // The sign is applied after clamping, so even a negative n moves up by at least one line.
    scroll_by(-limit_step(n, textctrl->get_visible_line_count()));
}

void vond_ansi_display::scroll_down(int n) {
    scroll_by(limit_step(n, textctrl->get_visible_line_count()));
}

void vond_ansi_display::page_up() {
    // A page key moves half a page, the same as the largest clamped line step.
    scroll_by(-half_page(textctrl->get_visible_line_count()));
}

void vond_ansi_display::page_down() {
    scroll_by(half_page(textctrl->get_visible_line_count()));
}

// The control turns p into a view and returns the position it settled on; that value, not p, is
// stored. The follow or locked mode is left unchanged.
void vond_ansi_display::set_scroll_position(int p) {
    redraw();
    textctrl->redraw();
    scroll_position = textctrl->set_view_from_scroll_position(p);
    sync_scrollbar();
}

int vond_ansi_display::get_scroll_position() {
    // Reads the thumb, which sync_scrollbar takes from the control's own scroll values, rather
    // than scroll_position.
    return scrollbar->GetThumbPosition();
}

void vond_ansi_display::set_scrollbar_shown(int flag) {
    // The flag is normalised to 0 or 1, so any non-zero value matches a shown bar and a repeated
    // call skips the layout.
    flag = flag ? 1 : 0;
    if (flag == scrollbar_shown) return;
    scrollbar_shown = flag;
    layout();
}

void vond_ansi_display::refresh_display() {
    textctrl->redraw();
    // Relies on live_strip being set whenever live_rows is non-zero.
    if (live_rows) live_strip->redraw();
    sync_scrollbar();
}

void vond_ansi_display::sync_scrollbar() {
    int position = 0, range = 0, thumb = 0;
    textctrl->get_scroll_values(&position, &range, &thumb);
    // Set twice so the toolkit notices a change even when only the range moved.
    scrollbar->SetScrollbar(position - 1, thumb, range, thumb, true);
    scrollbar->SetScrollbar(position, thumb, range, thumb, true);
}

void vond_ansi_display::scroll_event_handler(wxScrollEvent &) {
    const int t = scrollbar->GetThumbPosition();
    const int last = textctrl->get_last_line();
    const int v = textctrl->get_visible_line_count();
    // b is the end in the control's scroll units: last + v when top-anchored, else last. When v is
    // at least b, the thumb is stored as it is and following resumes.
    const int b = textctrl->top_anchored ? last + v : last;
    if (v < b) {
        scroll_position = textctrl->set_view_from_scroll_position(t);
        // A thumb left above the end locks in place; while split, the end is the strip's first
        // line. A thumb at the end unlocks.
        if (scroll_position < (live_rows ? b - live_rows + 1 : b))
            lock_without_moving();
        else
            scroll_unlock();
    } else {
        scroll_position = t;
        scroll_unlock();
    }
    // Focus goes to the host's main target when the host takes it; otherwise this display takes
    // it.
    if (!host.transfer_focus_main(this)) SetFocus();
}

void vond_ansi_display::mouse_wheel_handler(wxMouseEvent &event) {
    // Positive wheel steps scroll up and negative ones scroll down, three lines per step. Each
    // step locks first, so only the first step of a locked run jumps to the end. Later steps
    // return from scroll_lock at once.
    int steps = wheel.steps(event);
    for (; steps > 0; --steps) {
        scroll_lock();
        scroll_up(3);
    }
    for (; steps < 0; ++steps) {
        scroll_lock();
        scroll_down(3);
    }
}

void vond_ansi_display::focus_handler(wxFocusEvent &event) {
    // The event is skipped on to default handling only when the host did not take focus.
    if (!host.transfer_focus_main(this)) event.Skip();
}

void vond_ansi_display::update(bool) {
    layout();
}

void vond_ansi_display::layout() {
    int cw = 0, ch = 0;
    // Client sizes below 1 are raised to 1. A scroll bar without a size yet falls back to
    // scrollbar_width.
    GetClientSize(&cw, &ch);
    if (cw < 1) cw = 1;
    if (ch < 1) ch = 1;
    int sbw = scrollbar->GetSize().GetWidth();
    if (sbw < 1) sbw = scrollbar_width;
    // Never shorter than GTK can draw it (its arrows and slider); what the
    // window cannot hold is cut off at its edge.
    const int sbh = std::max(ch, scrollbar->GetBestSize().GetHeight());
    scrollbar->SetSize(cw - sbw, 0, sbw, sbh);
    // A resize always returns to following the newest text.
    if (!following) scroll_unlock();
    scrollbar->Show(scrollbar_shown != 0);
    // With the frame inset, the control sits 2 pixels inside each edge, leaving room for the
    // two-pixel frame render draws. For example, a 400 by 300 client with a 16-pixel bar shown
    // gives a 380 by 296 control at (2, 2).
    const int inset = frame_inset ? 2 : 0;
    int w = cw - 2 * inset - (scrollbar_shown ? sbw : 0);
    int h = ch - 2 * inset;
    textctrl->set_size(inset, inset, w < 1 ? 1 : w, h < 1 ? 1 : h);
    sync_scrollbar();
}

// Draws a two-line frame over the area left of the scroll bar: the outer line at the edge and the
// inner line one pixel in. Both lines take the flash colour while a flash runs. While locked they
// are red, otherwise grey inside white.
void vond_ansi_display::render(vond_bitmap &target) {
    int cw = 0, h = 0;
    GetClientSize(&cw, &h);
    const int w = cw - (scrollbar_shown ? scrollbar->GetSize().GetWidth() : 0);
    vond_rgb inner{128, 128, 128}, outer{255, 255, 255};
    // Without the inset the control covers the frame; the state colours are
    // then chosen only in a paint for a new flash step.
    const bool state_paint = frame_inset || flash_steps_left != flash_shown_step;
    if (state_paint) {
        if (flash_steps_left > 0) {
            inner = outer = flash_frame_colour();
        } else if (!following) {
            inner = vond_rgb{192, 0, 0};
            outer = vond_rgb{255, 0, 0};
        }
    }
    target.DrawLine(1, 1, w - 1, 1, inner);
    target.DrawLine(1, 1, 1, h - 1, inner);
    target.DrawLine(1, h - 2, w - 1, h - 2, inner);
    target.DrawLine(w - 2, 1, w - 2, h - 1, inner);
    target.DrawLine(0, 0, w, 0, outer);
    target.DrawLine(0, 0, 0, h, outer);
    target.DrawLine(0, h - 1, w, h - 1, outer);
    target.DrawLine(w - 1, 0, w - 1, h, outer);
}

bool vond_ansi_display::animation_callback(int elapsed_ms) {
    // The scroll bar is resynced only when flash_tick changed the shown step. flash_tick's result
    // is returned unchanged.
    const int shown = flash_shown_step;
    bool keep = flash_tick(elapsed_ms);
    if (flash_shown_step != shown) sync_scrollbar();
    return keep;
}
