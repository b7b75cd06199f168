#include "client/focus_transfer.h"

#include <wx/frame.h>
#include <wx/window.h>

#include "display/embedded_window.h"
#include "runtime/debug_log.h"

int32_t focus_request = 0;

// A frame with this style bit floats on its parent (the undocked automap):
// clicks there keep their focus. Other windows use the bit for other things
// (a vertical scroll bar), so only frames are asked.
static const long float_on_parent_style = 0x0008;

static bool is_floating_frame(wxWindow *w) {
    // dynamic_cast: the toolkit's own cast macro downcasts before it checks.
    return dynamic_cast<wxFrame *>(w) && (w->GetWindowStyleFlag() & float_on_parent_style);
}

int transfer_focus_main(wxWindow *window) {
    if (!window) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in transfer_focus_main() - null w?\n");
        return 0;
    }
    // The player moved the focus here with the keys; a click releases it
    // first.
    if (window == vond_embedded_window::keyboard_panel()) return 0;
    for (wxWindow *w = window; w; w = w->GetParent()) {
        // dynamic_cast: the target is an interface of the window, not a
        // toolkit class.
        if (vond_focus_target *target = dynamic_cast<vond_focus_target *>(w)) {
            target->focus_input_window();
            focus_request = 1; // the next tick repeats it, after the click is done
            return 1;
        }
        if (is_floating_frame(w)) return 0;
    }
    // Inside another top-level window: its own parent takes the focus.
    wxWindow *parent = window->GetParent();
    if (!parent) return 0;
    parent->SetFocus();
    return 1;
}
