// The window asks for attention: while it does not have the focus, the
// lines that the player asked to be called for (channel lines, which the
// server's tells are too, or any new text) set the desktop's urgency hint
// and put their count in front of the title, "(3) Quellmoor - Player Ayla".
// The focus back clears both. GUI thread.
#pragma once

#include <wx/string.h>

class wxTopLevelWindow;

class attention_request {
  public:
    // One of keeping_attention's values.
    void set_mode(int value) { mode = value; }
    // Text from the server; channel when it is a channel's (between the
    // "chdiv" and "chudiv" tags). Each line with something to see counts
    // once, when its first such character arrives.
    void text(const char *bytes, int length, int channel);
    // Once a tick, after the text: the title and the hint follow the count.
    void tick(wxTopLevelWindow *frame);
    int count() const { return lines; }

  private:
    struct line_state {
        int counted = 0;
        int escape = 0; // 1 after ESC, 2 inside "ESC ["
    };
    int mode = 1;
    int focused = 1;
    int lines = 0;
    int asked = 0;
    line_state streams[2];
    // The title as the client built it, and as it was last shown.
    wxString base_title, shown_title;
};

// The title with count in front ("(3) "), or title itself for 0.
wxString title_with_count(const wxString &title, int count);
