// The five dialogs that confirm leaving the game while a character is being
// created or is playing. The main window creates them hidden and keeps them
// for the whole run; they are shown without blocking, centred on it. Their
// buttons act through the command sink they are given (the main window's
// command line and exit countdown), then hide the dialog. Cancel, the close box and Escape only
// hide it. GUI thread only.
#pragma once

#include <wx/dialog.h>

class command_sink;

// The common shape: a centred text over a row of standard buttons.
class vond_confirmation_dialog : public wxDialog {
  public:
    struct button {
        int id;
        const char *label;
    };
    // buttons ends with an id of 0. A row without a border gets a 12-pixel
    // spacer below it.
    vond_confirmation_dialog(wxWindow *parent, command_sink &commands, const char *title,
                             const char *text, const button *buttons, bool bordered_row);

    // Showing gives the focus to the affirmative button (id 5100), which is
    // also the default: Enter means it.
    bool Show(bool show = true) override;

  protected:
    // A game line, sent only while connected: offline, "quit" would be the
    // client's own exit word.
    void send_game_line(const char *line, int echo = 0);
    // An empty line, then twice "recall" and "quit -f", so a character in a
    // fight or far from a safe place still gets out.
    void send_logoff_lines();
    // One of the client's own commands ("//disconnect").
    void run_client_command(const char *line);
    // "&Quit" and "&Exit Program": the exit countdown.
    void request_exit();

  private:
    command_sink &commands;
    wxWindow *affirmative = nullptr;
};

class vond_newbie_quit_dialog : public vond_confirmation_dialog {
  public:
    vond_newbie_quit_dialog(wxWindow *parent, command_sink &commands);
    void quit_handler(wxCommandEvent &event);

  private:
    wxDECLARE_EVENT_TABLE();
};

class vond_save_quit_dialog : public vond_confirmation_dialog {
  public:
    vond_save_quit_dialog(wxWindow *parent, command_sink &commands);
    void logoff_handler(wxCommandEvent &event);

  private:
    wxDECLARE_EVENT_TABLE();
};

class vond_pgm_exit_dialog : public vond_confirmation_dialog {
  public:
    vond_pgm_exit_dialog(wxWindow *parent, command_sink &commands);
    void logoff_handler(wxCommandEvent &event);
    void quit_handler(wxCommandEvent &event);

  private:
    wxDECLARE_EVENT_TABLE();
};

class vond_newbie_disconnect_dialog : public vond_confirmation_dialog {
  public:
    vond_newbie_disconnect_dialog(wxWindow *parent, command_sink &commands);
    void disconnect_handler(wxCommandEvent &event);

  private:
    wxDECLARE_EVENT_TABLE();
};

class vond_disconnect_dialog : public vond_confirmation_dialog {
  public:
    vond_disconnect_dialog(wxWindow *parent, command_sink &commands);
    void logoff_handler(wxCommandEvent &event);
    void disconnect_handler(wxCommandEvent &event);

  private:
    wxDECLARE_EVENT_TABLE();
};
