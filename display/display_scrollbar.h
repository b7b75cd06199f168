// vond_display_scrollbar: the vertical scroll bar of a text window. A plain
// toolkit scroll bar that hands the keyboard focus straight back to the
// input line when clicked.
#pragma once

#include <wx/scrolbar.h>

class vond_display_host;

class vond_display_scrollbar : public wxScrollBar {
  public:
    vond_display_scrollbar(wxWindow *parent, vond_display_host &host, wxWindowID id);
    void focus_handler(wxFocusEvent &event);

  private:
    vond_display_host &host;

    wxDECLARE_EVENT_TABLE();
};
