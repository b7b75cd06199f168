/*
 * Builds small modal confirmations from one base dialog: a centred message over a row of buttons
 * taken from a table that ends at id 0. The OK button becomes the default and takes the focus on
 * Show. Each derived dialog binds OK, and sometimes NO, through its event table to a handler that
 * sends logoff lines to the game, starts the exit countdown or runs "//disconnect", then hides the
 * dialog; Cancel is left to the toolkit's standard dialog handling. All lines go through the
 * command_sink with the client's own origin.
 */
#include "client/confirmation_dialogs.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "client/command_sink.h"
#include "display/accessible_panel.h"
#include "display/command_origin.h"
#include "runtime/debug_log.h"

namespace {

void log_handler(const char *name) {
    // Handler names reach the debug log only at level above 1.
    if (debug_log_level > 1) vond_client_debug_printf("%s\n", name);
}

} // namespace

vond_confirmation_dialog::vond_confirmation_dialog(wxWindow *parent, command_sink &commands,
                                                   const char *title, const char *text,
                                                   const button *buttons, bool bordered_row)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      commands(commands) {
    wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    wxStdDialogButtonSizer *row = new wxStdDialogButtonSizer();
    // Stops at the id-0 entry; any id other than OK and NO becomes the cancel button.
    for (const button *b = buttons; b->id; b++) {
        wxButton *made = new wxButton(this, b->id, b->label);
        if (b->id == wxID_OK) {
            row->SetAffirmativeButton(made);
            made->SetDefault();
            affirmative = made;
        } else if (b->id == wxID_NO) {
            row->SetNegativeButton(made);
        } else {
            row->SetCancelButton(made);
        }
    }
    row->Realize();
    // A bordered row gets a 10-pixel border all round; otherwise it sits on a 12-pixel spacer
    // instead.
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | (bordered_row ? wxALL : 0), 10);
    if (!bordered_row) column->AddSpacer(12);
    SetSizerAndFit(column);
    vond_accessible_dialog(this);
}

bool vond_confirmation_dialog::Show(bool show) {
    const bool changed = wxDialog::Show(show);
    // Enter answers with the affirmative button, as in any standard dialog:
    // the row's own order would give the focus to another button.
    if (show && affirmative) affirmative->SetFocus();
    return changed;
}

void vond_confirmation_dialog::send_game_line(const char *line, int echo) {
    // Game lines go out only while connected; otherwise they are dropped without notice.
    if (commands.is_connected()) commands.process_command_line(line, echo, command_from_client);
}

void vond_confirmation_dialog::send_logoff_lines() {
    // An empty line first, then "recall" and "quit -f" sent twice, each with send_game_line's
    // default echo.
    static const char *const lines[] = {"", "recall", "quit -f", "recall", "quit -f"};
    for (const char *line : lines)
        send_game_line(line);
}

void vond_confirmation_dialog::run_client_command(const char *line) {
    // Unlike send_game_line, this runs whether or not the client is connected, without echo, and
    // with the client's origin, so "//" commands run as client commands.
    commands.process_command_line(line, 0, command_from_client);
}

void vond_confirmation_dialog::request_exit() {
    commands.request_exit();
}

// clang-format off
wxBEGIN_EVENT_TABLE(vond_newbie_quit_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, vond_newbie_quit_dialog::quit_handler)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(vond_save_quit_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, vond_save_quit_dialog::logoff_handler)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(vond_pgm_exit_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, vond_pgm_exit_dialog::logoff_handler)
    EVT_BUTTON(wxID_NO, vond_pgm_exit_dialog::quit_handler)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(vond_newbie_disconnect_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, vond_newbie_disconnect_dialog::disconnect_handler)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(vond_disconnect_dialog, wxDialog)
    EVT_BUTTON(wxID_OK, vond_disconnect_dialog::logoff_handler)
    EVT_BUTTON(wxID_NO, vond_disconnect_dialog::disconnect_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {

    // Every table ends with an id-0 entry, which the base constructor's loop needs to stop.
    const vond_confirmation_dialog::button quit_buttons[] = {
        {wxID_OK, "&Quit"}, {wxID_CANCEL, "&Cancel"}, {0, nullptr}};
    const vond_confirmation_dialog::button save_quit_buttons[] = {
        {wxID_OK, "&Save and Quit"}, {wxID_CANCEL, "&Cancel"}, {0, nullptr}};
    const vond_confirmation_dialog::button exit_buttons[] = {
        {wxID_OK, "&Logoff"}, {wxID_NO, "&Exit Program"}, {wxID_CANCEL, "&Cancel"}, {0, nullptr}};
    const vond_confirmation_dialog::button newbie_disconnect_buttons[] = {
        {wxID_OK, "&Disconnect"}, {wxID_CANCEL, "&Cancel"}, {0, nullptr}};
    const vond_confirmation_dialog::button disconnect_buttons[] = {
        {wxID_OK, "&Logoff"}, {wxID_NO, "&Disconnect"}, {wxID_CANCEL, "&Cancel"}, {0, nullptr}};

} // namespace

vond_newbie_quit_dialog::vond_newbie_quit_dialog(wxWindow *parent, command_sink &commands)
    : vond_confirmation_dialog(parent, commands, "Quit Quellmoor?",
                               "Your new character is not yet fully created.\n"
                               "If you quit now, your work may be lost.\n\nAre you sure?",
                               quit_buttons, false) {}

void vond_newbie_quit_dialog::quit_handler(wxCommandEvent &) {
    log_handler("vond_newbie_quit_dialog::quit_handler()");
    request_exit();
    Hide();
}

vond_save_quit_dialog::vond_save_quit_dialog(wxWindow *parent, command_sink &commands)
    : vond_confirmation_dialog(parent, commands, "Save and Leave Quellmoor?",
                               "Log off and save your character?", save_quit_buttons, true) {}

void vond_save_quit_dialog::logoff_handler(wxCommandEvent &) {
    log_handler("vond_save_quit_dialog::logoff_handler()");
    send_logoff_lines();
    Hide();
}

vond_pgm_exit_dialog::vond_pgm_exit_dialog(wxWindow *parent, command_sink &commands)
    : vond_confirmation_dialog(parent, commands, "Logoff Warning",
                               "You are currently connected to the game.\n\n"
                               "Log off and save your character?",
                               exit_buttons, true) {}

void vond_pgm_exit_dialog::logoff_handler(wxCommandEvent &) {
    log_handler("vond_pgm_exit_dialog::logoff_handler()");
    send_logoff_lines();
    Hide();
}

void vond_pgm_exit_dialog::quit_handler(wxCommandEvent &) {
    log_handler("vond_pgm_exit_dialog::quit_handler()");
    request_exit();
    Hide();
}

vond_newbie_disconnect_dialog::vond_newbie_disconnect_dialog(wxWindow *parent,
                                                             command_sink &commands)
    : vond_confirmation_dialog(parent, commands, "Disconnect Warning",
                               "If you disconnect now, your new character may be lost!\n\n"
                               "Are you sure?",
                               newbie_disconnect_buttons, false) {}

void vond_newbie_disconnect_dialog::disconnect_handler(wxCommandEvent &) {
    log_handler("vond_newbie_disconnect_dialog::disconnect_handler()");
    run_client_command("//disconnect");
    Hide();
}

vond_disconnect_dialog::vond_disconnect_dialog(wxWindow *parent, command_sink &commands)
    : vond_confirmation_dialog(parent, commands, "Disconnect Warning",
                               "You are currently connected to the game.\n\n"
                               "If possible, you should 'recall' and 'quit'\n"
                               "to log off your character instead of disconnecting.\n"
                               "Otherwise, your character may be stranded in\n"
                               "the game world without you controlling it.\n\n"
                               "To try to log off the game, click the 'Logoff' button.\n"
                               "If you really just want to disconnect, click 'Disconnect'.",
                               disconnect_buttons, false) {}

void vond_disconnect_dialog::logoff_handler(wxCommandEvent &) {
    log_handler("vond_disconnect_dialog::logoff_handler()");
    // The same sequence as send_logoff_lines but with plain "quit", and only the last line echoed.
    send_game_line("");
    send_game_line("recall");
    send_game_line("quit");
    send_game_line("recall");
    send_game_line("quit", 1);
    Hide();
}

void vond_disconnect_dialog::disconnect_handler(wxCommandEvent &) {
    log_handler("vond_disconnect_dialog::disconnect_handler()");
    // "//disconnect" is run as a client command, so it disconnects locally instead of being sent.
    run_client_command("//disconnect");
    Hide();
}
