/*
 * Keeps one lookup_answers that every lookup shares while a login burst is open, and rebuilds it
 * on each lookup otherwise. lookup_answers_now reuses the answers only within a burst and for an
 * unchanged configuration directory. Otherwise it clears them, lists the stems of the directory's
 * ".cfg" files, and records whether the character folder is there and accepted.
 * remember_failed_name and burst_knows_no_file let a name that is asked for again skip its file
 * checks. Ending the burst, or calling forget_lookup_answers, drops everything.
 */
#include "client/login_burst_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "client/refused_folders.h"
#include "runtime/config_directory.h"
#include "runtime/config_path.h"

const char *const character_folder = vond_character_folder;

namespace {

// A burst remembers at most this many names; then it starts over.
const size_t max_remembered_names = 1 << 16;

int login_burst_open = 0;

lookup_answers &answers() {
    // The object is allocated once and never freed, so the returned reference stays valid until
    // exit. Forgetting replaces its contents, not the object.
    static auto *kept = new lookup_answers;
    return *kept;
}

void list_old_style_files(lookup_answers &known) {
    DIR *dir = opendir(known.absolute.c_str());
    if (!dir) return;
    // readdir returns null both at the end and on an error. Only a nonzero errno afterwards tells
    // the two apart, and in that case the partial listing is dropped and listed becomes false.
    errno = 0;
    while (dirent *entry = readdir(dir)) {
        const size_t length = strlen(entry->d_name);
        // Example: "tor.cfg" (7 characters) gives the stem "tor"; ".cfg" alone, at length 4, is
        // skipped.
        if (length > 4 && !strcmp(entry->d_name + length - 4, ".cfg"))
            known.old_style.emplace(entry->d_name, length - 4);
    }
    known.listed = errno == 0;
    closedir(dir);
    if (!known.listed) known.old_style.clear();
}

} // namespace

void forget_lookup_answers() {
    answers() = lookup_answers();
}

lookup_answers &lookup_answers_now() {
    lookup_answers &known = answers();
    const char *directory = vond_client_get_config_directory();
    // Reuse needs an open burst, answers already built and the same directory text. A null
    // directory always rebuilds.
    if (login_burst_open && known.known && directory && known.directory == directory) return known;
    forget_lookup_answers();
    known.known = true;
    known.directory = directory ? directory : "";
    vond_fixed_string path;
    // Without a directory no file is looked for: an empty listing.
    known.listed = true;
    if (!vond_client_absolute_config_directory(&path)) return known;
    known.absolute = std::string(path.text()) + "/";
    list_old_style_files(known);
    if (!vond_client_config_file_path(character_folder, &path)) return known;
    struct stat info;
    // lstat does not follow a link, so whatever stands at the folder's name counts as present and
    // character_folder_accepted decides. When nothing is there, folder stays empty and the state
    // stays folder_absent.
    if (lstat(path.text(), &info) != 0) return known;
    known.folder = std::string(path.text()) + "/";
    known.folder_state = character_folder_accepted(path.text()) ? folder_usable : folder_refused;
    return known;
}

void remember_failed_name(lookup_answers &known, const char *name, name_outcome outcome) {
    if (!known.known) return;
    // Past 65536 names the map is emptied and filling starts again, which bounds its size during a
    // very long burst.
    if (known.failed.size() >= max_remembered_names) known.failed.clear();
    known.failed.emplace(name, outcome);
}

int burst_knows_no_file(const char *name) {
    // Outside a burst, for a null name, or after the directory changed, the answer is 0 and the
    // caller looks for the file itself.
    if (!login_burst_open || !name) return 0;
    const lookup_answers &known = answers();
    const char *directory = vond_client_get_config_directory();
    if (!known.known || !directory || known.directory != directory) return 0;
    auto entry = known.failed.find(name);
    return entry != known.failed.end() && entry->second == name_without_file;
}

int lookup_path(const std::string &head, const char *name, vond_fixed_string *out) {
    out->assign(head.c_str());
    out->append(name);
    out->append(".cfg");
    // Returns 1 only when the joined length stays below vond_fixed_string::capacity.
    return out->length() < vond_fixed_string::capacity;
}

void rconfig_begin_login_burst() {
    login_burst_open = 1;
}

void rconfig_end_login_burst() {
    login_burst_open = 0;
    // Dropping the answers here means the next lookup outside a burst asks afresh.
    forget_lookup_answers();
}
