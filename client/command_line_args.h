// The client's command line: "-l" followed by the launcher's version text,
// "-n" for an old-style launcher; anything else is logged and ignored.
#pragma once

// Version text of the program that started the client (at most 256
// characters, always terminated); empty when none was given.
extern char launcher_version[257];

// Examines the 7-bit arguments in order; argument 0 is the executable name.
// Null entries are skipped.
void process_command_line_args(int argc, const char *const *argv);
