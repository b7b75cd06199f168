// The live view of a text display: while the player reads back (the view
// locked) the output splits, the upper part staying where it was scrolled to
// and a strip at the foot showing the newest text as it arrives. The strip
// draws the display's own lines (no copy of the scrollback); its top edge is
// a border the mouse drags. Scrolling the upper part down to the strip's
// first line, or anything that unlocks, makes one view again.
#pragma once

#include "display/embedded_window.h"

class vond_ansi_display;
class vond_display_host;
class wxMouseEvent;
class wxMouseCaptureLostEvent;
class wxFocusEvent;

// Pixel heights of the split of a text area: the upper part, the border,
// and the strip's text under it. strip is 0 when the area is too low for
// both parts (then it does not split).
struct live_split {
    int upper = 0;
    int border = 0;
    int strip = 0;
};

enum { live_border_height = 6, live_min_rows = 2 };

// The split of an area height pixels high for lines line_height high: the
// strip as close to wanted as leaves each part live_min_rows lines (a third
// of the area when wanted is 0 or less).
live_split live_split_sizes(int height, int line_height, int wanted);

class vond_live_strip : public vond_embedded_window {
  public:
    // display is the parent; the strip starts hidden.
    vond_live_strip(vond_ansi_display &display, vond_display_host &host);

    // Follows the display's lock: splits while locked, one view otherwise.
    void lock_changed();
    // On, the next lock splits; off joins at once.
    void set_enabled(bool on);
    bool enabled() const { return on; }
    bool split() const { return shown; }
    // The strip's height as the player dragged it; 0 for a third.
    int wanted_height() const { return wanted; }

    void update(bool size_changed) override;
    void render(vond_bitmap &target) override;

  private:
    void split_view();
    void join_view();
    // Sizes the control and the strip from the area's height; false when
    // the area is too low to split.
    bool place();
    void mouse_handler(wxMouseEvent &event);
    void capture_lost_handler(wxMouseCaptureLostEvent &event);
    void focus_handler(wxFocusEvent &event);

    vond_ansi_display &display;
    vond_display_host &host;
    bool on = false;
    bool shown = false;
    bool dragging = false;
    int wanted = 0;
    // Where in the strip the drag took the border.
    int drag_offset = 0;
};
