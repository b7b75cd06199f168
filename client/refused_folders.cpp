#include "client/refused_folders.h"

#include <cstdio>
#include <set>

#include "runtime/config_directory.h"
#include "runtime/debug_log.h"
#include "sound/soundpack_updater.h"

const char *const characters_not_kept = "Your characters' settings will not be read or kept there.";
const char *const sound_pack_not_updated = "The sound pack will not be updated.";

namespace {

std::set<std::string> told_folders;
std::string unshown;

// The first time this run for path: the sentence goes to standard output
// and the debug log now, and to the main output at its next tick.
void tell_once(const char *path, const std::string &sentence) {
    if (!told_folders.insert(path).second) return;
    // A desktop launcher shows no standard output; a terminal shows no
    // window before it opens: both are told.
    fprintf(stdout, "%s\n", sentence.c_str());
    fflush(stdout);
    if (debug_log_level > 0) vond_client_debug_printf("%s\n", sentence.c_str());
    unshown += sentence + "\n";
}

} // namespace

void tell_refused_folder(const char *path, const char *why, const char *what_is_lost) {
    tell_once(path,
              std::string("The folder '") + path + "' is not used: " + why + ". " + what_is_lost);
}

void tell_unsaved_character_file(const char *path, const char *name) {
    // Without a word the player would find the old settings back at the
    // next start.
    tell_once(path, std::string("The file '") + path +
                        "' is not saved: it was not read in this run, so it is left as it is. " +
                        name + "'s settings from this run will not be kept.");
}

int character_folder_accepted(const char *path) {
    const char *why = nullptr;
    if (vond_client_check_config_subdirectory(path, &why)) return 1;
    tell_refused_folder(path, why ? why : "it cannot be used", characters_not_kept);
    return 0;
}

std::string take_unshown_folder_notices() {
    std::string path, why;
    while (vond_soundpack::take_refused_folder(&path, &why))
        tell_refused_folder(path.c_str(), why.c_str(), sound_pack_not_updated);
    std::string taken;
    taken.swap(unshown);
    return taken;
}
