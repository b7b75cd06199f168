// The toolkit application: OnInit sets up the configuration directory and
// debug log, fonts, command line and main-loop framework, then opens the
// main window; every start-up failure ends the process with status 1.
#pragma once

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

// Menu-command event with id 0 that "//help" hands to the keyboard-help
// handler; built before main.
extern wxCommandEvent help_command_event;

// Toolkit assertions go to the debug log (level above 0) instead of a modal
// dialog that would freeze the game; done by the application's constructor.
void install_toolkit_assert_handler();
