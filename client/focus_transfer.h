// Hands the keyboard focus back to the input line after a click in a panel,
// so that clicking a panel never takes the focus from typing.
#pragma once

class wxWindow;

// 1 when the focus was moved (to the input line, or inside another top-level
// window to the window's parent), 0 when not: a null window, or a walk that
// met a frame floating on its parent.
int transfer_focus_main(wxWindow *window);
