#include "display/kept_geometry.h"

#include <wx/event.h>
#include <wx/toplevel.h>

#include "display/window_frame_extents.h"

vond_kept_geometry::vond_kept_geometry(wxTopLevelWindow &window, mode how)
    : window(window), how(how) {
    // Skipped: the window's own handlers still see the events.
    window.Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
        event.Skip();
        changed();
    });
    window.Bind(wxEVT_MOVE, [this](wxMoveEvent &event) {
        event.Skip();
        changed();
    });
    window.Bind(wxEVT_SHOW, [this](wxShowEvent &event) {
        event.Skip();
        if (event.IsShown()) shown_again();
    });
}

void vond_kept_geometry::shown_again() {
    // GTK's map notice from before a Hide() can be handled after it, and the
    // toolkit then marks the hidden window shown again: it would answer its
    // own sizes for the frame it last showed, and the next show would do
    // nothing. The window stays hidden, as the program left it.
    if (window_widget_visible(window)) return;
    window.wxWindowBase::Show(false);
}

void vond_kept_geometry::keep_position(int x, int y) {
    has_position = 1;
    wanted_position = wxPoint(x, y);
    start_keeping();
}

void vond_kept_geometry::keep_client_size(int width, int height) {
    wanted_size = wxSize(width, height);
    client_kind = 1;
    start_keeping();
}

void vond_kept_geometry::keep_outer_size(int width, int height) {
    wanted_size = wxSize(width, height);
    client_kind = 0;
    start_keeping();
}

void vond_kept_geometry::start_keeping() {
    keeping = 1;
    refits = 0;
    // What was shown before is no longer what the window is to have.
    was_placed = 0;
    has_shown = 0;
    apply();
    settled(0);
}

wxPoint vond_kept_geometry::position() const {
    if (keeping && has_position) return wanted_position;
    if (has_shown && !window.IsShown()) return shown_position;
    return window.GetPosition();
}

wxSize vond_kept_geometry::outer_size() const {
    if (keeping && wanted_size.x > 0)
        return client_kind ? wanted_size + window.GetSize() - window.GetClientSize() : wanted_size;
    if (has_shown && !window.IsShown()) return shown_size;
    return window.GetSize();
}

void vond_kept_geometry::note_shown() {
    // Only a framed window shows its outer size.
    if (keeping || !was_placed || !window.IsShown() || window.GetSize() == window.GetClientSize())
        return;
    has_shown = 1;
    // The window system's frame: a resize the toolkit has not yet handled
    // (the player sizes the window and closes it at once) is in it already.
    wxRect frame;
    if (window_frame_extents(window, &frame)) {
        shown_position = frame.GetPosition();
        shown_size = frame.GetSize();
        return;
    }
    shown_position = window.GetPosition();
    shown_size = window.GetSize();
}

bool vond_kept_geometry::matches() const {
    if (has_position && window.GetPosition() != wanted_position) return false;
    if (wanted_size.x > 0 &&
        (client_kind ? window.GetClientSize() : window.GetSize()) != wanted_size)
        return false;
    return true;
}

void vond_kept_geometry::apply() {
    applying = 1;
    if (has_position && window.GetPosition() != wanted_position) window.Move(wanted_position);
    // An outer size goes through the client size too: GTK defers the first
    // showing of a frame given an outer size until it knows the
    // decorations, and then maps it without the position it was given.
    if (wanted_size.x > 0) {
        if (client_kind) {
            if (window.GetClientSize() != wanted_size) window.SetClientSize(wanted_size);
        } else if (window.GetSize() != wanted_size) {
            window.SetClientSize(wanted_size - (window.GetSize() - window.GetClientSize()));
        }
    }
    applying = 0;
}

void vond_kept_geometry::release() {
    keeping = 0;
    has_position = 0;
    wanted_size = wxSize(0, 0);
}

bool vond_kept_geometry::settled(int reported) {
    if (!matches()) return false;
    // The decorations are known once the shown window's outer size differs
    // from its client size: before that, a match may be the toolkit's guess.
    // A window manager that refuses is only seen refusing in what it reports.
    if (how == keep_always) {
        if (reported) refits = 0;
    } else if (window.IsShown() && window.GetSize() != window.GetClientSize()) {
        was_placed = 1;
        release();
        note_shown();
    }
    return true;
}

void vond_kept_geometry::changed() {
    // The player moves and sizes a placed window.
    if (!keeping) note_shown();
    // Our own changes report at once; only the window system's count.
    if (!keeping || applying || !window.IsShown() || settled(1) || check_pending) return;
    if (refits >= max_refits) {
        if (how == keep_until_placed) {
            // Where the window manager insists on having it.
            was_placed = window.GetSize() != window.GetClientSize();
            release();
            note_shown();
        }
        return;
    }
    check_pending = 1;
    // Not from inside the toolkit's own change, and once for a burst of
    // events.
    window.CallAfter([this] {
        check_pending = 0;
        if (!keeping || !window.IsShown() || settled(1)) return;
        refits++;
        apply();
        settled(0);
    });
}
