// vond_kept_geometry: gives a top-level window a position and a size and
// sets them again once the window manager has framed it. GTK maps a frame
// before it knows the window manager's decorations: it then keeps the outer
// size (which shrinks the client area) or loses a position given before the
// frame was placed. The keeper watches the window's size and move events and
// sets what is kept again, from the event loop, a bounded number of times.
// A window the program has hidden stays hidden to the toolkit too, whatever
// late notices of its earlier showing arrive.
// GUI thread only; the keeper lives inside the window it keeps.
#pragma once

#include <wx/gdicmn.h>

class wxMoveEvent;
class wxSizeEvent;
class wxTopLevelWindow;

class vond_kept_geometry {
  public:
    enum mode {
        // Kept for good: the window's size is the program's, never the
        // player's (a frame without a resize border).
        keep_always,
        // Kept until the window manager has placed the frame there once;
        // from then on the player moves and sizes the window.
        keep_until_placed,
    };

    vond_kept_geometry(wxTopLevelWindow &window, mode how);

    // Each sets its part now and keeps it; a size replaces the other kind.
    void keep_position(int x, int y);
    void keep_client_size(int width, int height);
    void keep_outer_size(int width, int height);

    // Whether the window manager has placed the frame with its decorations
    // known, so that position and size are what it shows (keep_until_placed),
    // and nothing has been kept since.
    bool placed() const { return was_placed != 0; }
    // The position and outer size the window has or is about to get back:
    // what is kept while keeping, else the window's own; while hidden, what
    // it last showed in its frame (a hidden window has no frame, so its own
    // outer size is only its client size). The outer size of a kept client
    // size counts the decorations as they are known now.
    wxPoint position() const;
    wxSize outer_size() const;
    // Notes the window's position and outer size as shown now, before it is
    // hidden (keep_until_placed).
    void note_shown();

  private:
    // Sets what is kept now and keeps it from a fresh count of refits.
    void start_keeping();
    void changed();
    // Whether the window has what is kept; releases it once placed.
    // reported: the values come from the window system, not from our own
    // change just made.
    bool settled(int reported);
    bool matches() const;
    void apply();
    void release();
    void shown_again();

    // A window manager that will not give the geometry is not asked forever.
    static constexpr int max_refits = 3;

    wxTopLevelWindow &window;
    const mode how;
    int keeping = 0;
    int applying = 0;
    int check_pending = 0;
    int refits = 0;
    int was_placed = 0;
    int has_position = 0;
    wxPoint wanted_position;
    // What the placed window last showed in its frame.
    int has_shown = 0;
    wxPoint shown_position;
    wxSize shown_size;
    // Client size when client_kind, else outer size; 0 by 0 when not kept.
    wxSize wanted_size = wxSize(0, 0);
    int client_kind = 0;
};
