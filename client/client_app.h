// The toolkit application: OnInit sets up the configuration directory and
// debug log, fonts, command line and main-loop framework, then opens the
// main window; every start-up failure ends the process with status 1.
#pragma once

#include <cstdint>

#include <wx/app.h>
#include <wx/event.h>

class client_app : public wxApp {
  public:
    client_app();
    bool OnInit() override;
    int OnExit() override;
    // Sees every event first: one that may leave work for the tick (a key,
    // a click, a menu, the ping) sets it beating again.
    int FilterEvent(wxEvent &event) override;
};

client_app &wx_get_app();

// The status the process ends with when it must report a failure (the sound
// pack's manifest could not be saved); 0 otherwise. main and the forced exit
// of the countdown return it.
extern int client_exit_status;

// Client area of the display that shows the main window, read at start-up;
// popup windows are placed within it.
extern int32_t display_width;
extern int32_t display_height;

// Menu-command event with id 0 that "//help" hands to the keyboard-help
// handler; built before main.
extern wxCommandEvent help_command_event;

// Stores a display size read from the toolkit; a width or height of 0 or less
// is logged and replaced by 640 or 480.
void store_display_size(int width, int height);

// Toolkit assertions go to the debug log (level above 0) instead of a modal
// dialog that would freeze the game; done by the application's constructor.
void install_toolkit_assert_handler();
