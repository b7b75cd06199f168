// What the display windows ask of the application above them: the focus
// hand-back, opening a URL, the paste, the status bar's repaint, the session
// state, the command line (for buttons and the map) and the main output's
// scroll lock. The client implements it once and hands it to each window
// that needs it when the window is made; settings come the other way, pushed
// through each window's setters. display/ never includes client headers.
// GUI thread only.
#pragma once

#include "display/command_origin.h"

class wxWindow;

class vond_display_host {
  public:
    virtual ~vond_display_host() = default;

    // Focus back to the input line after a click on from; 0 when not moved.
    virtual int transfer_focus_main(wxWindow *from) = 0;
    virtual void open_url(const char *url) = 0;
    virtual void paste_into_input_line() = 0;
    virtual void refresh_status_bar() = 0;
    // 1 while a character is in play.
    virtual int is_playing() = 0;
    // A line for the main window's command-line dispatcher; origin is a
    // vond_command_origin.
    virtual void process_command_line(const char *line, int echo, int origin) = 0;
    // The main output follows new text again.
    virtual void unlock_main_output() = 0;
    // 1 while the main output follows new text (not scroll-locked).
    virtual int main_output_following() = 0;
    // The automap's cell size changed: the character's record keeps it.
    virtual void store_automap_size(int size) = 0;
};
