// vond_frame: the base of every top-level window of the client (main window,
// floating automap, popup windows). It names the window "vond frame " and the
// title, and gives it the application's icons once any were added (none are
// today, so frames show the desktop's default icon).
#pragma once

#include <wx/frame.h>

class wxIcon;
class wxIconBundle;

class vond_frame : public wxFrame {
  public:
    vond_frame(wxWindow *parent, wxWindowID id, const wxString &title, const wxPoint &position,
               const wxSize &size, long style);
};

// The application's icon bundle, or NULL while no icon was added.
const wxIconBundle *get_app_icons();
void add_app_icon(const wxIcon &icon);
