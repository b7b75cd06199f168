#include "net/file_updater.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/http_downloader.h"
#include "net/remote_manifest_fetch.h"
#include "runtime/app_callbacks.h"
#include "runtime/clock.h"
#include "runtime/command_words.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"
#include "runtime/mutex.h"
#include "runtime/pointer_array.h"
#include "runtime/regular_file.h"
#include "runtime/time_util.h"

namespace {

// Far above any list of names a player keeps; a larger file is not read.
const int64_t max_exclude_file_size = 16ll << 20;

// The temporary file while one file downloads into it.
struct file_download {
    vond_file_updater *updater;
    int fd;
    int64_t written;
    int64_t limit;
};

int on_file_data(void *user_data, const char *bytes, int length) {
    auto *download = static_cast<file_download *>(user_data);
    if (length < 0 || download->written + length > download->limit)
        return 0; // more than the list said
    if (!vond_write_all(download->fd, bytes, (size_t)length)) return 0;
    download->written += length;
    return 1;
}

void on_file_progress(void *user_data, int64_t received, int64_t expected) {
    static_cast<file_download *>(user_data)->updater->file_progress(received, expected);
}

// The name as it may be shown: control bytes as '.'.
void append_shown_name(vond_fixed_string *text, const char *name) {
    for (const char *p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        text->append_char(c < 32 || c == 127 ? '.' : (char)c);
    }
}

void name_message(vond_fixed_string *text, const char *before, const char *name,
                  const char *after) {
    text->assign(before);
    append_shown_name(text, name);
    text->append(after);
}

// The temporary file, made afresh: nothing standing at its name (a hard
// link to another file, a link, a FIFO) is written through or waited on.
int create_temporary_file(const char *path) {
    int fd = vond_create_file_afresh(path);
    if (fd < 0) {
        vond_fixed_string text;
        name_message(&text, "Error in vond_file_updater, unable to create temporary file '", path,
                     "': ");
        text.append(strerror(errno));
        text.append(".");
        library_log_message(text.text(), vond_log_error, vond_log_updater);
    }
    return fd;
}

// The paths of files already reported as unable to be kept: each is said
// once a run, not at every update. Never freed (the updater's thread is
// detached and may outlive static objects).
vond_mutex unkept_mutex;
std::unordered_set<std::string> &unkept_reported() {
    static auto *paths = new std::unordered_set<std::string>;
    return *paths;
}

// 1 when a file of that local name can be kept in destination: its path
// (destination, '/', local) under PATH_MAX and each part of the name at
// most NAME_MAX. Otherwise 0, and the first time in this run for that path
// the log says which file and why, at the default level.
int kept_path_fits(const char *destination, const char *listed, const char *local) {
    const size_t length = strlen(destination) + 1 + strlen(local);
    size_t longest = 0;
    for (const char *part = local; *part;) {
        const size_t size = strcspn(part, "/");
        if (size > longest) longest = size;
        part += size + (part[size] == '/');
    }
    if (length < size_t(PATH_MAX) && longest <= size_t(NAME_MAX)) return 1;
    std::string path(destination);
    path += "/";
    path += local;
    {
        vond_mutex_lock hold(unkept_mutex);
        if (!unkept_reported().insert(path).second) return 0;
    }
    char why[160];
    if (longest > size_t(NAME_MAX))
        snprintf(why, sizeof why,
                 "' - a part of its name is %zu bytes, more than the %d a file name may have, so "
                 "it cannot be kept in '",
                 longest, NAME_MAX);
    else
        snprintf(why, sizeof why,
                 "' - its path would be %zu bytes, more than the %d the system allows, so it "
                 "cannot be kept in '",
                 length, PATH_MAX - 1);
    vond_fixed_string text;
    name_message(&text, "Skipping file '", listed, why);
    append_shown_name(&text, destination);
    text.append("' and is not fetched.");
    library_log_message(text.text(), vond_log_warning, vond_log_updater);
    return 0;
}

void replace_path(char **slot, const char *path) {
    free(*slot);
    *slot = path ? safe_strdup(path) : nullptr;
}

} // namespace

vond_file_updater::vond_file_updater() = default;

vond_file_updater::~vond_file_updater() {
    free(manifest_path);
    free(temporary_path);
    free(destination_path);
    while (exclude_list) {
        vond_file_updater_exclude *next = exclude_list->next;
        free(exclude_list->name);
        free(exclude_list->local_name);
        free(exclude_list);
        exclude_list = next;
    }
}

int64_t vond_file_updater::now() {
    return vond_clock_wall_us() / 1000000;
}

void vond_file_updater::message(const char *text) {
    if (message_callback) message_callback(user_data, text);
}

void vond_file_updater::verbose_message(const char *text) {
    if (verbose) message(text);
}

void vond_file_updater::invoke_message_callback(const char *text) {
    message(text);
}

void vond_file_updater::mark_manifest_saved() {
    manifest_changed = 0;
    last_save_time = now();
}

int vond_file_updater::set_destination_path(const char *path) {
    replace_path(&destination_path, path);
    return check_destination_path();
}

int vond_file_updater::check_destination_path() {
    return destination_path &&
           vond_create_and_check_writeable_directory(destination_path, 0700, nullptr);
}

int vond_file_updater::set_temporary_file(const char *path) {
    replace_path(&temporary_path, path);
    return check_temporary_file();
}

int vond_file_updater::check_temporary_file() {
    if (!temporary_path || !vond_recursive_mkdir(temporary_path, 0700, nullptr)) return 0;
    // The folder it goes in must be a folder of its own: a link there would
    // send every download into another folder.
    const char *slash = strrchr(temporary_path, '/');
    if (slash && slash != temporary_path) {
        std::string folder(temporary_path, size_t(slash - temporary_path));
        struct stat info;
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            vond_fixed_string text;
            name_message(&text, "Error in vond_file_updater::check_temporary_file(), '",
                         folder.c_str(),
                         "' is not a folder, so nothing can be downloaded.  Move it away to let "
                         "updates run.");
            library_log_message(text.text(), vond_log_error, vond_log_updater);
            return 0;
        }
    }
    int fd = create_temporary_file(temporary_path);
    if (fd < 0) return 0;
    if (close(fd) == 0) return 1;
    // A probe that failed leaves no empty file behind at each attempt.
    unlink(temporary_path);
    return 0;
}

int vond_file_updater::load_current_manifest(const char *path) {
    replace_path(&manifest_path, path);
    int loaded = manifest.load_file(path);
    char text[200];
    entries_loaded = manifest.count();
    if (loaded >= 0) {
        vond_fixed_string line;
        snprintf(text, sizeof text, "Loaded %d entries from current manifest file '", loaded);
        line.assign(text);
        line.append(path);
        line.append("'.");
        verbose_message(line.text());
    }
    if (manifest.count() > 100) {
        snprintf(text, sizeof text, "Checking %d files for updates...", manifest.count());
        message(text);
    }
    // Entries read before a bad line are checked too: a stale one would
    // otherwise keep a missing file from being fetched again.
    int removed = manifest.prune(destination_path);
    entries_kept = manifest.count();
    if (removed) {
        snprintf(text, sizeof text, "Some files were deleted.  Only %d entries remain.",
                 manifest.count());
        verbose_message(text);
    }
    return loaded >= 0;
}

int vond_file_updater::load_exclude_manifest(const char *path) {
    vond_regular_file_failure failure = vond_regular_file_missing;
    // The player's own list: a link to it (kept with their dotfiles) is
    // followed to a regular file; nothing else is read or waited on.
    FILE *file = path ? vond_fopen_regular_file(path, max_exclude_file_size,
                                                vond_regular_file_follow_links, &failure)
                      : nullptr;
    if (!file) return failure == vond_regular_file_missing ? 0 : -1;
    static thread_local char line[pvx_line_max + 1];
    int loaded = 0;
    vond_file_updater_exclude **end = &exclude_list;
    while (*end)
        end = &(*end)->next;
    while (fget_line(file, line, sizeof line)) {
        const char *name = line;
        while (*name == ' ' || *name == '\t')
            name++;
        if (!*name || *name == '#') continue;
        auto *entry =
            static_cast<vond_file_updater_exclude *>(calloc(1, sizeof(vond_file_updater_exclude)));
        vond_fixed_string local;
        pvx_file_local_name(name, &local);
        if (!entry || !(entry->name = safe_strdup(name)) ||
            !(entry->local_name = safe_strdup(local.text()))) {
            if (entry) free(entry->name);
            free(entry);
            break;
        }
        *end = entry;
        end = &entry->next;
        loaded++;
    }
    fclose(file);
    char text[100];
    snprintf(text, sizeof text, "Loaded %d entries from current exclude manifest file '", loaded);
    vond_fixed_string line_text;
    line_text.assign(text);
    line_text.append(path);
    line_text.append("'.");
    verbose_message(line_text.text());
    return 1;
}

int vond_file_updater::is_excluded(const char *name, const char *local) {
    // By where the file is kept too: "/door.ogg" or "./door.ogg" would
    // replace the player's "door.ogg".
    for (vond_file_updater_exclude *entry = exclude_list; entry; entry = entry->next) {
        if (!strcmp(entry->name, name)) return 1;
        if (entry->local_name[0] && !strcmp(entry->local_name, local)) return 1;
    }
    return 0;
}

int vond_file_updater::needs_update(const pvx_file_record *record) {
    vond_fixed_string text;
    const pvx_file_record *entry = manifest.find(record->name);
    if (!entry) {
        name_message(&text, "File '", record->name, "' missing, should update.");
        verbose_message(text.text());
        return 1;
    }
    if (entry->size == record->size && !strcmp(entry->hash, record->hash)) return 0;
    char number[32];
    snprintf(number, sizeof number, "Expected %8d, ", record->size);
    text.assign(number);
    text.append(record->hash);
    verbose_message(text.text());
    snprintf(number, sizeof number, "Previous %8d, ", entry->size);
    text.assign(number);
    text.append(entry->hash);
    text.append(" - file '");
    append_shown_name(&text, record->name);
    text.append("'");
    verbose_message(text.text());
    return 1;
}

int vond_file_updater::run_update(const char *host, const char *root, const char *list_name) {
    if (!manifest_path) {
        message("No manifest filename set.");
        return update_no_manifest_path;
    }
    if (!temporary_path) {
        message("No temporary download filename set.");
        return update_no_temporary_file;
    }
    if (!destination_path) {
        message("No destination path set to store downloaded files.");
        return update_no_destination;
    }
    // A folder where the manifest is saved (left, say, by a list that named
    // a file below it) would end the process at the first save, on every
    // start. The run stops here instead; the folder is not ours to remove.
    vond_fixed_string blocking;
    if (!pvx_file_manifest::can_save(manifest_path, &blocking)) {
        vond_fixed_string text;
        name_message(&text, "Error in vond_file_updater::run_update(), '", blocking.text(),
                     "' is not a regular file, so the manifest cannot be saved.  Move it away to "
                     "let updates run.");
        library_log_message(text.text(), vond_log_error, vond_log_updater);
        return update_not_writeable;
    }
    vond_fixed_string path;
    path.assign(root);
    path.append("/");
    path.append(list_name);
    http_fetch_remote_manifest_data list;
    int records = path.length() < 6000 ? list.fetch(host, port, path.text()) : -1;
    if (records < 0) {
        vond_fixed_string text;
        text.assign("Error fetching update file '");
        text.append(list_name);
        text.append("' from remote server, aborting update.");
        message(text.text());
        return update_list_failed;
    }
    remote_records = records;
    char text[100];
    snprintf(text, sizeof text, "Retrieved %d records from remote server.", records);
    verbose_message(text);

    // Each local file goes to the first name listed for it: a later spelling
    // of it ("a//b.ogg" after "a/b.ogg") is skipped, or the file would change
    // hands at every update.
    std::unordered_map<std::string, const pvx_file_record *> owners;
    owners.reserve((size_t)records);
    std::unordered_set<const pvx_file_record *> stale;
    vond_pointer_array todo;
    todo.init();
    for (pvx_file_record *record = list.first; record; record = record->next) {
        int safe = pvx_file_name_is_safe(record->name);
        vond_fixed_string local;
        pvx_file_local_name(record->name, &local);
        const pvx_file_record *owner = nullptr;
        if (safe) {
            auto claim = owners.emplace(local.text(), record);
            if (!claim.second) owner = claim.first->second;
        }
        // The name rule comes before anything is made on disk: a name that
        // could leave the folder is never fetched.
        vond_fixed_string skipped;
        if (!safe || is_excluded(record->name, local.text()) ||
            record->size > file_updater_max_file_size ||
            (update_filter && !update_filter(record->name, record))) {
            name_message(&skipped, "Skipping file '", record->name, "'.");
        } else if (!owner && !kept_path_fits(destination_path, record->name, local.text())) {
            // Too long for this folder, though the list allows it: skipped
            // rather than fetched at every update and never stored.
            name_message(&skipped, "Skipping file '", record->name, "'.");
        } else if (owner) {
            name_message(&skipped, "Skipping file '", record->name, "' - same file as '");
            append_shown_name(&skipped, owner->name);
            skipped.append("'.");
            // An entry under another spelling (an older version fetched both)
            // may hold the file's bytes: the first name's entry is not trusted
            // then either, and the file is fetched again. A name listed twice
            // has one entry, the first listing's own.
            const pvx_file_record *entry =
                strcmp(record->name, owner->name) != 0 ? manifest.find(record->name) : nullptr;
            if (entry) {
                stale.insert(entry);
                if (const pvx_file_record *first = manifest.find(owner->name)) stale.insert(first);
            }
        } else {
            todo.add(record);
            continue;
        }
        message(skipped.text());
        files_skipped++;
    }
    if (!stale.empty()) {
        auto is_stale = [](const pvx_file_record *entry, void *data) {
            return (int)static_cast<std::unordered_set<const pvx_file_record *> *>(data)->count(
                entry);
        };
        manifest.remove_entries(is_stale, &stale);
    }
    int32_t wanted = 0;
    for (int32_t i = 0; i < todo.count; i++) {
        auto *record = static_cast<pvx_file_record *>(todo.data[i]);
        if (needs_update(record)) todo.data[wanted++] = record;
    }
    todo.count = wanted;
    if (todo.count == 0) {
        verbose_message("Everything appears to be up to date already.");
        todo.destroy();
        return update_done;
    }
    if (todo.count == 1)
        message("One file to update.");
    else {
        snprintf(text, sizeof text, "%d files to update.", todo.count);
        message(text);
    }
    int result =
        download_files(host, root, reinterpret_cast<pvx_file_record **>(todo.data), todo.count);
    todo.destroy();
    return result;
}

int vond_file_updater::download_files(const char *host, const char *root, pvx_file_record **todo,
                                      int count) {
    if (!temporary_path) {
        message("No temporary download filename set.");
        return update_no_temporary_file;
    }
    if (!check_temporary_file()) {
        message("Temporary file unwriteable.");
        return update_not_writeable;
    }
    if (!destination_path) {
        message("No destination path set to store downloaded files.");
        return update_no_destination;
    }
    if (!check_destination_path()) {
        message("Download base path appears to be unwriteable.");
        return update_not_writeable;
    }
    total_bytes = 0;
    for (int i = 0; i < count; i++)
        total_bytes += todo[i]->size;
    files_to_update = count;
    last_save_time = now();
    manifest_changed = 0;

    for (int i = 0; i < count; i++) {
        const pvx_file_record *record = todo[i];
        vond_fixed_string text;
        name_message(&text, "Updating file '", record->name, "'.");
        verbose_message(text.text());
        // Kept where the name points inside the folder; asked for as listed.
        vond_fixed_string target, local;
        pvx_file_local_name(record->name, &local);
        target.assign(destination_path);
        target.append("/");
        target.append(local.text());
        if (target.length() >= 6000 || !vond_recursive_mkdir(target.text(), 0700, nullptr)) {
            name_message(&text, "Unable to update file '", record->name,
                         "' - cannot create directory.");
            message(text.text());
            other_failures++;
            continue;
        }
        vond_fixed_string path;
        if (root) path.append(root);
        if (record->name[0] != '/') path.append("/");
        path.append(record->name);
        text.assign("Starting download of file '");
        text.append(path.text());
        text.append("'.");
        verbose_message(text.text());
        const int outcome = path.length() < 6000
                                ? fetch_file(host, path.text(), record, target.text())
                                : fetch_download_failed;
        if (outcome == fetch_run_stopped) return update_manifest_unsaved;
        bytes_processed += record->size;
        char received[100];
        snprintf(received, sizeof received, "Received %10.0f / %10.0f bytes.", bytes_processed,
                 total_bytes);
        verbose_message(received);
        if (outcome == fetch_download_failed) {
            name_message(&text, "Unable to update file '", record->name, "' - download failed.");
            message(text.text());
            failed_downloads++;
        } else if (outcome == fetch_not_moved) {
            // The old file stays whole until the new one replaces it at once.
            name_message(&text, "Unable to update file '", record->name,
                         "' - cannot write new version.");
            message(text.text());
            other_failures++;
        } else {
            manifest.set_entry(record->name, record->hash, record->size);
            files_updated++;
            manifest_changed = 1;
            updated_bytes += record->size;
            report_progress();
            if (save_failed) return update_manifest_unsaved;
        }
        if (pause_ms > 0) vond_sleep_ms(pause_ms);
    }
    if (manifest_changed) {
        verbose_message("Saving file manifest due to completion.");
        if (!save_manifest()) return update_manifest_unsaved;
    }
    return update_done;
}

int vond_file_updater::fetch_file(const char *host, const char *path, const pvx_file_record *record,
                                  const char *target) {
    int made = 0;
    int outcome = download_file(host, path, record, &made) ? fetch_moved : fetch_download_failed;
    if (save_failed)
        outcome = fetch_run_stopped;
    else if (outcome == fetch_moved && rename(temporary_path, target) != 0)
        outcome = fetch_not_moved;
    // Whatever failed, complete or cut bytes are of no use to the next
    // update, which starts afresh, and would hold the disk's room (up to a
    // whole file) until then.
    if (made && outcome != fetch_moved) unlink(temporary_path);
    return outcome;
}

int vond_file_updater::download_file(const char *host, const char *path,
                                     const pvx_file_record *record, int *made) {
    // The temporary file is emptied first, filled with at most the listed
    // size, checked against it and flushed to disk before it may be renamed.
    file_download download{this, -1, 0, record->size};
    download.fd = create_temporary_file(temporary_path);
    if (download.fd < 0) return 0;
    *made = 1;
    current_file_bytes = 0;
    vond_http_downloader downloader;
    downloader.data_callback = on_file_data;
    downloader.progress_callback = on_file_progress;
    downloader.user_data = &download;
    int ok = downloader.set_connection(host, port, 0) && downloader.download(host, path);
    ok = ok && download.written == record->size;
    // The data (and the size) reach the disk before the rename makes the
    // file visible; the rest of the metadata need not, which keeps a first
    // fill of a thousand files to about a second.
    ok = fdatasync(download.fd) == 0 && ok;
    ok = close(download.fd) == 0 && ok;
    return ok;
}

void vond_file_updater::file_progress(int64_t received, int64_t expected) {
    if (file_progress_callback)
        file_progress_callback(user_data, (double)received, (double)expected);
    if (received != expected) {
        current_file_bytes = (double)received;
        report_progress();
    } else {
        current_file_bytes = 0;
    }
}

void vond_file_updater::report_progress() {
    maybe_save_manifest();
    if (progress_callback)
        progress_callback(user_data, bytes_processed + current_file_bytes, total_bytes);
}

void vond_file_updater::maybe_save_manifest() {
    if (!manifest_changed) {
        last_save_time = now();
        return;
    }
    if (now() > last_save_time + 10) {
        verbose_message("Saving file manifest.");
        save_manifest();
    }
}

int vond_file_updater::save_manifest() {
    if (save_failed) return 0;
    if (!manifest.save_file(manifest_path)) {
        message("Error - unable to save manifest file.  Bailing out.");
        save_failed = 1;
        return 0;
    }
    manifest_changed = 0;
    last_save_time = now();
    return 1;
}
