// Placing dialogs and windows: centred on the main window, or on the display
// that shows them. GUI thread only.
#pragma once

class wxWindow;

// Moves dialog (size kept) to the centre of parent, then shows it anew so it
// comes up at the new place.
void wx_center_on_parent(wxWindow *parent, wxWindow *dialog);
// Moves window to the centre of the client area of its display.
void wx_center_window(wxWindow *window);
