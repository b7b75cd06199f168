// vond_input_window: the custom-drawn frame around the input line. It places
// the line edit inside a one- and two-pixel border, draws that border (or its
// flash, on the server's request) and passes the keyboard focus on to the
// line. The line edit is an embedded member and lives as long as the frame.
#pragma once

#include "display/embedded_window.h"
#include "display/input_line.h"

class vond_input_window : public vond_embedded_window {
  public:
    // A 20 by 20 window without border; the line edit inside gets the same id
    // and the name + " input window".
    vond_input_window(wxWindow *parent, wxWindowID id, const wxString &name);

    void update(bool size_changed) override;
    void render(vond_bitmap &target) override;
    bool animation_callback(int elapsed_ms) override;
    // The focus goes to the line edit.
    void SetFocus() override;

    vond_line_edit line_edit;
};
