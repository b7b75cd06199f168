// vond_command_button: a label button that sends its stored command line when
// clicked, with local echo. Where the command came from travels with it: a
// command the server defined (hint buttons) is only ever sent as text, never
// run as one of the client's own commands. GUI thread only.
#pragma once

#include "display/command_origin.h"
#include "display/label_button.h"

class wxCommandEvent;
class vond_display_host;

class vond_command_button : public vond_label_button {
  public:
    enum { max_command = 400 };

    // Any id, empty label and command, disabled. Clicks go to host.
    vond_command_button(wxWindow *parent, vond_display_host &host);

    // Empty label and command, disabled.
    void clear();
    // The command (at most 400 characters; NULL is empty) with its origin.
    void set_command(const char *label_text, const char *command_text, int enabled,
                     int command_origin = command_from_server);
    const char *get_command() const { return command; }
    int get_origin() const { return origin; }

    // An enabled button passes its command (even an empty one) to the command
    // line with echo; then, always, the focus goes back to the input line and
    // the main output follows new text again.
    void click_handler(wxCommandEvent &event);

  private:
    vond_display_host &host;
    char command[max_command + 1] = {};
    int origin = command_from_server;
    wxDECLARE_EVENT_TABLE();
};
