// vond_display_scrollbar: the vertical scroll bar of a text window. A plain
// toolkit scroll bar that hands the keyboard focus straight back to the
// input line when clicked.
#pragma once

#include <wx/scrolbar.h>

class vond_display_scrollbar : public wxScrollBar {
  public:
    vond_display_scrollbar(wxWindow *parent, wxWindowID id);
    void focus_handler(wxFocusEvent &event);

  private:
    wxDECLARE_EVENT_TABLE();
};
