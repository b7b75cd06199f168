// Absolute paths in the configuration directory. A relative directory (the
// fallbacks "./.Quellmoor" and "./Quellmoor") was chosen relative to the
// start-up directory, and the process has since moved into it, so it is
// joined to the start-up directory.
#pragma once

class vond_fixed_string;

// The configuration directory as an absolute path into out. 0 before the
// directory is set up, when the start-up directory is unknown, or when the
// path does not fit.
int vond_client_absolute_config_directory(vond_fixed_string *out);
// The directory, "/" and name (which may hold further folders). 0 as above.
int vond_client_config_file_path(const char *name, vond_fixed_string *out);
