// Hands the keyboard focus back to the input line after a click in a panel,
// so that clicking a panel never takes the focus from typing.
#pragma once

#include <cstdint>

class wxWindow;

// The top-level window whose input line takes the focus back (the main
// window): a click in any window below it ends there.
class vond_focus_target {
  public:
    // The input window takes the focus now.
    virtual void focus_input_window() = 0;

  protected:
    ~vond_focus_target() = default;
};

// The next tick gives the input line the focus again, once the click that
// moved it is done.
extern int32_t focus_request;

// 1 when the focus was moved (to the input line, or inside another top-level
// window to the window's parent), 0 when not: a null window, the panel the
// player moved the focus to with the keys, or a walk that met a frame
// floating on its parent.
int transfer_focus_main(wxWindow *window);
