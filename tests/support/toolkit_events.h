// Handing the toolkit what the X server has sent it. The tests run no main
// loop, so wxApp::Pending() always says nothing is pending: this asks the X
// server instead.
#pragma once

#include <wx/app.h>
#include <wx/utils.h>

// After the toolkit's headers: Xlib's macros would clash with their names.
#include "tests/support/x11_window_state.h"

// Handles every event the X server sent this process before the call: a
// round trip on the toolkit's own connection brings them all in, and one
// yield handles all that is queued.
inline void serve_events_sent_so_far() {
    xlib_functions &x = x11_calls();
    const wxDisplayInfo toolkit = wxGetDisplayInfo();
    if (toolkit.type == wxDisplayX11 && x.load())
        x.sync(static_cast<Display *>(toolkit.dpy), False);
    wxTheApp->Yield(true);
}
