// Where a command line comes from. Only lines the player typed, and the
// client's own fixed lines (menus, dialogs, keys), may run the client's "//"
// commands and offline words; text the server defined (buttons, hints,
// popups) is only ever sent to the server.
#pragma once

enum vond_command_origin {
    // Typed into the input line.
    command_typed = 0,
    // A fixed line of the client itself: menu item, dialog, keypad, F-key word.
    command_from_client = 1,
    // A command the server defined: command, hint and F-key buttons, popups.
    command_from_server = 2,
};
