/*
 * Places windows using the toolkit's size and position calls. A dialog is moved to its parent's
 * centre and then shown again. A top-level window is moved to the centre of its display's client
 * area, with fallback sizes when the display reports none.
 */
#include "display/window_utils.h"

#include "runtime/debug_log.h"

#include <wx/display.h>
#include <wx/window.h>

void wx_center_on_parent(wxWindow *parent, wxWindow *dialog) {
    if (!parent || !dialog) return;
    int pw = 0, ph = 0, px = 0, py = 0, dw = 0, dh = 0;
    parent->GetSize(&pw, &ph);
    parent->GetPosition(&px, &py);
    dialog->GetSize(&dw, &dh);
    // Example: a parent of 800x600 at (100,50) and a dialog of 200x100 give the position
    // (400,300).
    dialog->Move((pw - dw) / 2 + px, (ph - dh) / 2 + py);
    if (dialog->IsShown()) dialog->Hide();
    dialog->Show();
}

void wx_center_window(wxWindow *window) {
    if (!window) return;
    int index = wxDisplay::GetFromWindow(window);
    // A window that is not on any display is placed using the first display.
    wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    wxRect area = display.GetClientArea();
    int w = area.width, h = area.height;
    // A width below 1 becomes 640 (and a height below 1 becomes 480), so the window is centred in
    // a 640 by 480 area instead.
    if (w < 1) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in wx_center_window(), got bogus screen/display xsize "
                                     "of %d.  Setting to 640.\n",
                                     w);
        w = 640;
    }
    if (h < 1) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in wx_center_window(), got bogus screen/display ysize "
                                     "of %d.  Setting to 480.\n",
                                     h);
        h = 480;
    }
    if (debug_log_level > 1)
        vond_client_debug_printf("wx_center_window(), got screen/display size of %d, %d.\n", w, h);
    int ww = 0, wh = 0;
    window->GetSize(&ww, &wh);
    window->Move((w - ww) / 2, (h - wh) / 2);
}
