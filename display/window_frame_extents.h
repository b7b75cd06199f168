// The frame a top-level window shows on the screen now, as the window system
// has it: the window manager's decorations included. The toolkit's own
// position and size follow the window system only once it has handled the
// change (a frame resized and closed at once still has its old size there).
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// 1 with frame set when the window is shown and the window system answers.
int window_frame_extents(const wxTopLevelWindow &window, wxRect *frame);

// Whether the toolkit's own widget of the window is shown: 0 after Hide(),
// even when the toolkit's flag says shown again (a map notice from before the
// hide, handled after it, sets that flag).
int window_widget_visible(const wxTopLevelWindow &window);
