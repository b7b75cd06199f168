/*
 * Routes each command line the window hands over: a null line is rejected, the line may be echoed,
 * a trusted line is tried as one of the client's own "//" commands, then any line goes to the
 * server while connected, and offline a trusted line may still be a connect or quit word. All
 * output goes through the target's colour and print calls. The debug commands report and change
 * the debug log's level and file through the debug-log functions, falling back to the old file
 * when a new one fails to open.
 */
#include "client/client_commands.h"

#include <cstdio>
#include <string>

#include "display/command_origin.h"
#include "runtime/command_words.h"
#include "runtime/debug_log.h"

// Seventy-three dashes, shown on a line of its own under an echoed command when the separator
// setting is on.
const std::string command_separator_rule(73, '-');

namespace {

// Under an echoed line: a line feed, then the rule.
const std::string separator_line = "\n" + command_separator_rule;

// Printed in order by show_client_commands; every entry begins with its own line feed, so the
// lines follow on from whatever the output last showed.
const char *const client_command_help[] = {
    "\n",
    "\nRClient Control Commands -------------------------------",
    "\n//commands               - this help screen",
    "\n//help                   - show keyboard shortcuts",
    "\n//version                - show client/server versions",
    "\n//break                  - send TTY *break*",
    "\n//history                - show recent client history",
    "\n//ping                   - check/update ping time",
    "\n//debug                  - display/change debug level",
    "\n//debugfile              - change name of debug file",
    "\n//cclear                 - quick clear of channel windows",
    "\n//clear                  - quick clear of all backscroll",
    "\n//quit                   - quick program exit",
    "\n//disconnect             - quick disconnect",
    "\n",
    "\nCommands Used While Disconnected -----------------------",
    "\nconnect <port>           - connect on a specified port",
    "\nquit                     - quick program exit",
    "\n",
};

// Shown by "//colorflash" when it is given no arguments.
const char *const colorflash_syntax[] = {
    "\n",
    "\nSyntax",
    "\n//colorflash <startcolor> <endcolor> <duration> [<color> <duration>] ...",
    "\n",
    "\nFor example:",
    "\n//colorflash ff0000 ffff00 40 00ff00 40 00ffff 40 0000ff 40 000000 40",
    "\n",
};

// The decimal value of an argument; 0 without one or for a non-number.
int argument_number(const char *argument) {
    int value = 0;
    // A missing or unparsable argument both give 0, so "connect" and "connect abc" both ask for
    // the configured port.
    if (!argument || !parse_integer_arg(argument, &value)) return 0;
    return value;
}

} // namespace

int client_command_dispatcher::process_command_line(const char *line, int echo, int origin) {
    if (!line) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in vond_mw::process_command_line(), null line.\n");
        return 0;
    }
    if (echo && target.input_is_normal_style()) echo_line(line);

    // What the server defined never runs as the client's own command: it
    // could end the program or move the debug log.
    const bool trusted = origin == command_typed || origin == command_from_client;
    // A client command wins over sending, so "//quit" typed while connected ends the program here
    // instead of reaching the server.
    if (trusted && run_client_command(line)) return 1;

    // Anything that was not run locally goes to the server while connected, including "//" lines
    // from an untrusted origin.
    if (target.is_connected()) {
        target.send_command(line);
        return 1;
    }
    // Offline, an untrusted line is dropped and reported as 0.
    if (!trusted) return 0;
    return run_offline_word(line);
}

void client_command_dispatcher::echo_line(const char *line) {
    // An empty line gets no separator rule, even when the setting is on.
    const bool separated = target.cmd_separator() && line[0];
    target.reset_color();
    if (target.local_echo()) {
        target.print("\n");
        // With a separator, an extra blank line sets the echo apart from the output above it.
        if (separated) target.print("\n");
        target.set_text_color(1, '3');
        target.print(">");
        target.set_text_color(0, '7');
        target.print(line);
        target.set_text_color(1, '3');
        target.print("<");
    }
    // The rule is printed even when local echo is off, so a command is still marked in the output.
    if (separated) {
        target.set_text_color(1, '7');
        target.print(separator_line.c_str());
    }
    target.reset_color();
    target.refresh_main_output();
}

int client_command_dispatcher::run_client_command(const char *line) {
    // The argument is worked out once for every branch; branches below test for null before using
    // it.
    const char *argument = next_arg(line);
    // Branches are tried in order and the first match wins, so a line matching several
    // abbreviations runs the earliest branch.
    if (is_abbreviation_min(line, "//commands", 3)) {
        show_client_commands();
    } else if (is_abbreviation_min(line, "//help", 3)) {
        target.show_keyboard_help();
    } else if (is_abbreviation_min(line, "//version", 3)) {
        target.show_about();
    } else if (is_abbreviation_min(line, "//break", 3)) {
        target.send_break();
    } else if (is_abbreviation_min(line, "//history", 3)) {
        target.show_history();
    } else if (is_abbreviation_min(line, "//quit", 6) || is_abbreviation_min(line, "//exit", 6)) {
        target.shutdown();
    } else if (is_abbreviation_min(line, "//disconnect", 6)) {
        target.disconnect("Disconnecting.");
    } else if (is_abbreviation_min(line, "//clear", 4)) {
        target.clear_main_output();
        target.refresh_main_output();
    } else if (is_abbreviation_min(line, "//chanclear", 4) ||
               is_abbreviation_min(line, "//cclear", 4)) {
        target.clear_channel_window();
        target.refresh_main_output();
    } else if (target.is_playing() &&
               (word_equals(line, "rcping") || is_abbreviation_min(line, "//ping", 3))) {
        target.send_ping();
    } else if (is_abbreviation_min(line, "//echo", 3)) {
        target.print("\n");
        target.print(argument ? argument : "");
        target.refresh_main_output();
    } else if (is_abbreviation_min(line, "//debuglevel", 5)) {
        set_debug_level(argument);
    } else if (is_abbreviation_min(line, "//debugfilename", 8)) {
        set_debug_filename(argument);
    } else if (word_equals(line, "//debugfill")) {
        target.debug_fill();
        target.refresh_main_output();
    } else if (word_equals(line, "//icons")) {
        target.process_tag("icons", argument ? argument : "");
        target.refresh_main_output();
    } else if (word_equals(line, "//soundtest")) {
        target.process_tag("sound", argument ? argument : "");
        target.refresh_main_output();
    } else if (word_equals(line, "//colorflash")) {
        // The tag receives the line without its leading "//", e.g. "colorflash ff0000 ffff00 40".
        if (argument)
            target.process_tag("event", line + 2);
        else
            show_colorflash_syntax();
        target.refresh_main_output();
    } else {
        // Returning 0 lets process_command_line send the line or try the offline words.
        return 0;
    }
    return 1;
}

int client_command_dispatcher::run_offline_word(const char *line) {
    const char *argument = next_arg(line);
    // "connect 4000" connects on port 4000; a bare "connect" passes 0.
    if (abbreviation_in_list(line, "connect restart start login", 3)) {
        target.connect(argument_number(argument));
    } else if (abbreviation_in_list(line, "ssl sconnect", 3)) {
        target.connect_text_mode(argument_number(argument));
    } else if (is_abbreviation_min(line, "quit", 3) || is_abbreviation_min(line, "exit", 2)) {
        target.shutdown();
    } else {
        return 0;
    }
    return 1;
}

void client_command_dispatcher::show_client_commands() {
    target.reset_color();
    for (const char *text : client_command_help)
        target.print(text);
    target.refresh_main_output();
}

// No refresh here; the "//colorflash" branch refreshes after calling this.
void client_command_dispatcher::show_colorflash_syntax() {
    target.reset_color();
    for (const char *text : colorflash_syntax)
        target.print(text);
}

void client_command_dispatcher::show_debug_state() {
    target.print("\n");
    // When the log file failed to open, only the failed name is shown, not the level.
    const int failed = vond_client_debug_logfile_failed();
    const char *name = vond_client_get_debug_logfile_name();
    if (failed) {
        target.print("\n");
        target.print("Debug logging is currently DISABLED - unable to open debug file.\n");
        target.print("The failed filename is:  ");
        target.print(name);
        target.print("\n");
        target.print("\n");
        return;
    }
    char level[64];
    // debug_log_level is read through load() because it is an atomic shared with other threads.
    snprintf(level, sizeof level, "The current debug level is:     %d\n", debug_log_level.load());
    target.print(level);
    target.print("The current debug filename is:  ");
    target.print(name);
    target.print("\n");
}

void client_command_dispatcher::set_debug_level(const char *argument) {
    if (!argument) {
        show_debug_state();
        target.print("\n");
        target.print("To change the debug level, you must give a number between 0 and 3.\n");
        target.print("\n");
        return;
    }
    const int old_level = debug_log_level;
    // A non-number sets the level to 0, and the message then reports the change to 0.
    debug_log_level = argument_number(argument);
    char text[96];
    snprintf(text, sizeof text, "Debug level changed from %d to %d.\n", old_level,
             debug_log_level.load());
    target.print("\n");
    target.print(text);
    target.print("\n");
}

void client_command_dispatcher::set_debug_filename(const char *argument) {
    // An empty argument is treated like a missing one: the current state is shown and nothing
    // changes.
    if (!argument || !argument[0]) {
        show_debug_state();
        target.print("You must give a filename to change the debug file.\n");
        return;
    }
    const char *current = vond_client_get_debug_logfile_name();
    const bool had_old = current != nullptr;
    // The old name is copied into a string of its own before the new name is set, so the restore
    // below does not rely on the returned pointer.
    const std::string old_name = had_old ? current : "";
    // The open log is closed before the name changes.
    if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
    vond_client_set_debug_logfile_name(argument);

    const char *message = "Debug logfile changed.\n";
    // On failure with no earlier name, only an error is reported; otherwise the old name is set
    // again and the message says whether reopening it worked.
    if (vond_client_debug_logfile_failed()) {
        if (!had_old) {
            message = "Unable to open logfile.  Please try again with a different name/path.\n";
        } else {
            vond_client_set_debug_logfile_name(old_name.c_str());
            if (!vond_client_debug_logfile_failed())
                message = "Unable to open new logfile, old logfile not changed.\n";
            else
                message = "Unable to open new logfile, and could not re-open old logfile.  No "
                          "logfile currently set.\n";
        }
    }
    target.print("\n");
    target.print(message);
    target.print("\n");
}
