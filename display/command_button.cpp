/*
 * Keeps a label, a command copied into its own buffer and the command's origin. A click on an
 * enabled button hands the command to the host with echo; every click then returns the focus and
 * releases the output's scroll lock.
 */
#include "display/command_button.h"

#include "display/display_host.h"

#include <cstring>
#include <wx/event.h>

// clang-format off
wxBEGIN_EVENT_TABLE(vond_command_button, vond_label_button)
    EVT_BUTTON(wxID_ANY, vond_command_button::click_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_command_button::vond_command_button(wxWindow *parent, vond_display_host &host)
    : vond_label_button(parent, wxID_ANY), host(host) {
    clear();
}

void vond_command_button::clear() {
    set_command("", "", 0);
}

void vond_command_button::set_command(const char *label_text, const char *command_text, int enabled,
                                      int command_origin) {
    set_label(label_text);
    if (!command_text) command_text = "";
    // Longer commands are cut to 400 characters; the buffer's extra byte holds the terminator.
    size_t n = strnlen(command_text, max_command);
    memcpy(command, command_text, n);
    command[n] = 0;
    origin = command_origin;
    set_enabled(enabled);
}

void vond_command_button::click_handler(wxCommandEvent &) {
    if (state != state_disabled) host.process_command_line(command, 1, origin);
    host.transfer_focus_main(this);
    host.unlock_main_output();
}
