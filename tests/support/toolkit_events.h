// Handing the toolkit what the X server has sent it. The tests run no main
// loop, so wxApp::Pending() always says nothing is pending: this asks the X
// server instead.
#pragma once

#include <wx/app.h>
#include <wx/utils.h>

// After the toolkit's headers: Xlib's macros would clash with their names.
#include "tests/support/x11_window_state.h"

// Waits until the X server has done every request the toolkit sent it (its
// drawing too) and holds every event it sent back.
inline void sync_toolkit_connection() {
    xlib_functions &x = x11_calls();
    const wxDisplayInfo toolkit = wxGetDisplayInfo();
    if (toolkit.type == wxDisplayX11 && x.load())
        x.sync(static_cast<Display *>(toolkit.dpy), False);
}

// Handles every event the X server sent this process before the call: the
// round trip brings them all in, and one yield handles all that is queued.
inline void serve_events_sent_so_far() {
    sync_toolkit_connection();
    wxTheApp->Yield(true);
}
