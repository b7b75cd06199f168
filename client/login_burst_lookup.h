// What a burst of logins learnt of the folders and of the names it asked for.
// A server may name thousands of characters at once, and each name would
// check both folders again and look for its file in each. So the folders are
// looked over once (char_configs checked as every use of it is, the
// "<name>.cfg" files of the configuration directory listed) and each name is
// looked for once with a single status: a name nothing was loaded for is
// remembered. The answers hold from the first login of a burst until the
// windows follow the last; a save, which may add files, drops them, and
// outside a burst each lookup asks afresh. GUI thread.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "runtime/fixed_string.h"

// The characters' folder in the configuration directory.
extern const char *const character_folder;

enum character_folder_state { folder_absent, folder_usable, folder_refused };
enum name_outcome {
    // No file in char_configs, nor an old-style one that could be read.
    name_without_file,
    // Something stands at the name there (or its folder was refused) and gave
    // no record.
    name_not_loaded,
};

struct lookup_answers {
    bool known = false;
    // The configuration directory they are for, as set up.
    std::string directory;
    // Its absolute path and that of char_configs, each with a trailing '/';
    // "" when the directory has no absolute path.
    std::string absolute;
    std::string folder;
    character_folder_state folder_state = folder_absent;
    // Stems of the "<stem>.cfg" entries of the configuration directory (the
    // old-style files); when it could not be listed every name is looked for.
    bool listed = false;
    std::unordered_set<std::string> old_style;
    std::unordered_map<std::string, name_outcome> failed;
};

// The answers for this lookup: the burst's while one is open, else fresh.
lookup_answers &lookup_answers_now();
// Drops the answers: a save may have made the folder and files in it.
void forget_lookup_answers();
// Remembers for the burst that nothing was loaded for name.
void remember_failed_name(lookup_answers &known, const char *name, name_outcome outcome);
// 1 when the burst knows that name has no file in char_configs.
int burst_knows_no_file(const char *name);
// head, name and ".cfg" as one path; 0 when it does not fit.
int lookup_path(const std::string &head, const char *name, vond_fixed_string *out);

// A burst of logins, from the first RConfig::select_record_for_login until
// the windows follow the last.
void rconfig_begin_login_burst();
void rconfig_end_login_burst();
