/*
 * Keeps the newest lines in view at the foot of the main output while the player reads back. When
 * the output stops following, split_view shrinks the text control to the upper part and shows the
 * strip below it; join_view gives the text control its whole height back when following resumes or
 * the strip is switched off. live_split_sizes works out the parts, place applies them, and
 * dragging the strip's top border sets the wanted height. live_rows is the strip's whole lines,
 * and 0 while joined.
 */
#include "display/live_view.h"

#include "display/accessible_panel.h"
#include "display/ansi_display.h"
#include "display/display_host.h"
#include "display/text_control.h"

#include <algorithm>
#include <wx/cursor.h>
#include <wx/event.h>

live_split live_split_sizes(int height, int line_height, int wanted) {
    live_split s;
    if (line_height < 1 || height < 1) return s;
    // Rows are drawn from one pixel above the foot, so a part holds n whole
    // lines from n lines and one pixel on.
    const int least = live_min_rows * line_height + 1;
    const int room = height - live_border_height;
    if (room < 2 * least) return s;
    // With least L and room R, the strip is the wanted height, or a third of the whole height when
    // none is wanted, held between L and R − L so the upper part keeps at least L too. Upper part,
    // border and strip add up to the height.
    const int strip = wanted > 0 ? wanted : height / 3;
    s.strip = std::max(least, std::min(strip, room - least));
    s.border = live_border_height;
    s.upper = room - s.strip;
    return s;
}

vond_live_strip::vond_live_strip(vond_ansi_display &display, vond_display_host &host)
    : vond_embedded_window(&display, wxID_ANY, "live view", wxDefaultPosition, wxSize(20, 20),
                           wxBORDER_NONE),
      display(display), host(host) {
    Hide();
    Bind(wxEVT_LEFT_DOWN, &vond_live_strip::mouse_handler, this);
    Bind(wxEVT_LEFT_UP, &vond_live_strip::mouse_handler, this);
    Bind(wxEVT_MOTION, &vond_live_strip::mouse_handler, this);
    Bind(wxEVT_MOUSEWHEEL, &vond_live_strip::mouse_handler, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &vond_live_strip::capture_lost_handler, this);
    Bind(wxEVT_SET_FOCUS, &vond_live_strip::focus_handler, this);
    vond_accessible_attach(this, [this](vond_accessible_state &state) {
        state.role = vond_accessible_role::text;
        state.name = "Newest text";
        state.value = this->display.newest_lines(3);
    });
}

void vond_live_strip::set_enabled(bool enable) {
    on = enable;
    if (!on)
        join_view();
    else
        lock_changed();
}

void vond_live_strip::lock_changed() {
    if (display.following)
        join_view();
    else
        split_view();
}

bool vond_live_strip::place() {
    vond_textctrl &text = *display.textctrl;
    int cw = 0, ch = 0;
    display.GetClientSize(&cw, &ch);
    const int inset = display.frame_inset ? 2 : 0;
    int line_height = 0;
    text.get_char_metrics(nullptr, &line_height);
    const live_split s = live_split_sizes(ch - 2 * inset, line_height, wanted);
    if (!s.strip) return false;
    const int width = text.GetSize().GetWidth();
    text.set_size(inset, inset, width, s.upper);
    set_size(inset, inset + s.upper, width, s.border + s.strip);
    // These are the whole lines the strip shows, less the pixel above the foot: a 49-pixel strip
    // with 16-pixel lines shows 3.
    display.live_rows = (s.strip - 1) / line_height;
    return true;
}

void vond_live_strip::split_view() {
    vond_textctrl &text = *display.textctrl;
    // Nothing happens while already split, switched off or following, or while the text is
    // top-anchored.
    if (shown || !on || display.following || text.top_anchored) return;
    const int view = text.view_line;
    if (!place()) return;
    // shown is set first so that join_view, when the strip turns out not to be needed, gives the
    // text control its full height back.
    shown = true;
    const int above = text.get_last_line() - display.live_rows;
    if (above < 0) {
        // All of it fits in the strip: nothing to read back.
        join_view();
        return;
    }
    Show();
    // The upper part ends on the line above the strip's first, or higher
    // if the player had scrolled there.
    text.set_view_line(std::min(view, above));
    display.scroll_position = text.view_line;
    display.sync_scrollbar();
    display.redraw();
    redraw();
}

void vond_live_strip::join_view() {
    if (dragging && HasCapture()) ReleaseMouse();
    dragging = false;
    display.live_rows = 0;
    vond_textctrl &text = *display.textctrl;
    const bool was_shown = shown;
    shown = false;
    Hide();
    if (!was_shown) return;
    int cw = 0, ch = 0;
    display.GetClientSize(&cw, &ch);
    const int inset = display.frame_inset ? 2 : 0;
    text.set_size(inset, inset, text.GetSize().GetWidth(), std::max(1, ch - 2 * inset));
    // Only a following display jumps to the last line; otherwise the player's place stays.
    if (display.following) text.set_view_line(text.get_last_line());
    display.scroll_position = text.view_line;
    display.sync_scrollbar();
    display.redraw();
}

void vond_live_strip::update(bool) {
    redraw();
}

void vond_live_strip::render(vond_bitmap &target) {
    const vond_textctrl &text = *display.textctrl;
    target.Clear(text.background);
    display.textctrl->render_newest(target, live_border_height);
    const int w = target.GetWidth();
    // The border band is drawn over the top pixels: a grey fill with a light top line and a dark
    // bottom line.
    target.DrawFilledRectangle(0, 0, w, live_border_height - 1, vond_rgb{96, 96, 96});
    target.DrawLine(0, 0, w, 0, vond_rgb{160, 160, 160});
    target.DrawLine(0, live_border_height - 1, w, live_border_height - 1, vond_rgb{48, 48, 48});
}

void vond_live_strip::mouse_handler(wxMouseEvent &event) {
    if (event.GetEventType() == wxEVT_MOUSEWHEEL) {
        // The wheel reads back in the upper part wherever it turns.
        display.mouse_wheel_handler(event);
        return;
    }
    const int y = event.GetY();
    if (event.LeftDown() && y < live_border_height) {
        dragging = true;
        // drag_offset is where in the border it was grabbed, so the border keeps that offset under
        // the pointer. The capture keeps the motion coming while the pointer is outside the strip.
        drag_offset = y;
        CaptureMouse();
        return;
    }
    if (dragging && event.LeftUp()) {
        dragging = false;
        if (HasCapture()) ReleaseMouse();
        return;
    }
    if (dragging && event.Dragging()) {
        int cw = 0, ch = 0;
        display.GetClientSize(&cw, &ch);
        const int inset = display.frame_inset ? 2 : 0;
        const int top = GetPosition().y + y - drag_offset;
        // wanted is the height left below the grabbed border, at least 1; live_split_sizes clamps
        // it again inside place.
        wanted = std::max(1, ch - inset - top - live_border_height);
        if (!place()) return;
        // The upper part keeps its lines unless the strip now holds them.
        vond_textctrl &text = *display.textctrl;
        const int above = std::max(0, text.get_last_line() - display.live_rows);
        text.set_view_line(std::min<int>(text.view_line, above));
        display.scroll_position = text.view_line;
        display.sync_scrollbar();
        return;
    }
    if (event.Moving())
        SetCursor(y < live_border_height ? wxCursor(wxCURSOR_SIZENS) : wxNullCursor);
}

void vond_live_strip::capture_lost_handler(wxMouseCaptureLostEvent &) {
    // Losing the capture ends a drag that saw no button release.
    dragging = false;
}

void vond_live_strip::focus_handler(wxFocusEvent &event) {
    // Unless the host moves the focus away, the event goes on to default handling.
    if (!host.transfer_focus_main(this)) event.Skip();
}
