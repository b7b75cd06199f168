/*
 * A vertical scroll bar that asks the host to move the focus to the input line whenever it gains
 * the focus.
 */
#include "display/display_scrollbar.h"

#include "display/display_host.h"

// clang-format off
wxBEGIN_EVENT_TABLE(vond_display_scrollbar, wxScrollBar)
    EVT_SET_FOCUS(vond_display_scrollbar::focus_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_display_scrollbar::vond_display_scrollbar(wxWindow *parent, vond_display_host &host,
                                                   wxWindowID id)
    : wxScrollBar(parent, id, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL, wxDefaultValidator,
                  "scrollBar"),
      host(host) {}

void vond_display_scrollbar::focus_handler(wxFocusEvent &event) {
    // The event is skipped only when the host did not move the focus, so the toolkit's normal
    // handling then runs.
    if (!host.transfer_focus_main(this)) event.Skip();
}
