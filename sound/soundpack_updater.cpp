#include "sound/soundpack_updater.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "net/file_updater.h"
#include "runtime/config_directory.h"
#include "runtime/config_path.h"
#include "runtime/debug_log.h"
#include "runtime/file_system.h"
#include "runtime/fixed_string.h"
#include "runtime/lock_file.h"
#include "runtime/mutex.h"
#include "runtime/thread.h"
#include "runtime/time_util.h"

namespace vond_soundpack {

namespace {

const int64_t success_pause_ms = 21600000;
const int64_t failure_pause_ms = 600000;
const char *const remote_root = "/soundpack";
const char *const remote_list = "file_manifest_audio.txt.gz";

updater_server server_settings;
// The configuration directory, made absolute once before the thread starts.
vond_fixed_string config_directory_path;
std::atomic<int64_t> last_progress_second{0};
std::atomic<int> exit_status{0};
const int verbose = 0;
// Refusals not yet taken by the GUI thread: path and reason. The count
// spares the GUI thread's tick the lock while there are none.
vond_mutex refused_mutex;
std::vector<std::pair<std::string, std::string>> refused_folders;
std::atomic<int> refusals_waiting{0};

// Sleeps to a deadline, so a signal (the watchdog sends one every second)
// cannot cut a pause short.
void pause_until(int64_t ms) {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += (time_t)(ms / 1000);
    deadline.tv_nsec += (long)(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

int filter(const char *name, const pvx_file_record *) {
    return !is_reserved_name(name);
}

int64_t failed_attempt(vond_file_updater *updater, int lock) {
    delete updater;
    if (debug_log_level > 0)
        vond_client_debug_printf("Soundpack update failed?  Trying again in ten minutes.\n");
    vond_lock_file_release(lock);
    return failure_pause_ms;
}

// soundpack/ and its tmp/ are folders of the configuration directory: one
// that another user owns or may write to, or a link, would let them plant
// files where we write or take our downloads. Checked at every attempt,
// before anything is written into it; a missing one is made and probed.
int pack_folder_accepted(const char *path) {
    const char *why = nullptr;
    if (vond_client_check_config_subdirectory(path, &why)) return 1;
    vond_mutex_lock hold(refused_mutex);
    refused_folders.emplace_back(path, why ? why : "");
    refusals_waiting.store(int(refused_folders.size()));
    return 0;
}

} // namespace

int take_refused_folder(std::string *path, std::string *why) {
    if (refusals_waiting.load() == 0) return 0;
    vond_mutex_lock hold(refused_mutex);
    if (refused_folders.empty()) return 0;
    *path = refused_folders.front().first;
    *why = refused_folders.front().second;
    refused_folders.erase(refused_folders.begin());
    refusals_waiting.store(int(refused_folders.size()));
    return 1;
}

int is_reserved_name(const char *listed) {
    // By the first component of where the file would be kept: a listed
    // "update_manifest.lst.new/x.ogg" (or "/update_manifest.lst.new/x.ogg")
    // would make a folder where the manifest's temporary file goes, and every
    // save after it would fail.
    vond_fixed_string local;
    pvx_file_local_name(listed, &local);
    const char *name = local.text();
    static const char *const reserved[] = {"download.lck",
                                           "update_manifest.lst",
                                           "update_manifest.lst.new",
                                           "update_exclude.lst",
                                           "tmp",
                                           "custom"};
    size_t first = strcspn(name, "/");
    for (const char *own : reserved)
        if (strlen(own) == first && !strncmp(name, own, first)) return 1;
    return 0;
}

int updater_exit_status() {
    return exit_status.load();
}

void updater_message(void *, const char *text) {
    if (debug_log_level > 2) vond_client_debug_printf("%s\n", text);
}

void updater_progress(void *, double done, double total) {
    int64_t now = vond_gettimeofday_seconds();
    if (now == last_progress_second.load()) return;
    if (!verbose && debug_log_level > 2)
        vond_client_debug_printf("Soundpack %5.1f%% complete.\n",
                                 100.0 * done / (total <= 0 ? 1 : total));
    last_progress_second.store(now);
}

void updater_file_progress(void *, double received, double expected) {
    if (!verbose || debug_log_level <= 2) return;
    vond_client_debug_printf(received == expected ? ".\n" : ".");
}

int64_t run_update_attempt(const char *config_directory, const updater_server &server) {
    vond_fixed_string pack, destination, lock_path, manifest, exclude, temporary, temporary_folder;
    pack.assign(config_directory);
    pack.append("/soundpack");
    destination.assign(pack.text());
    destination.append("/");
    lock_path.assign(destination.text());
    lock_path.append("download.lck");
    manifest.assign(destination.text());
    manifest.append("update_manifest.lst");
    exclude.assign(destination.text());
    exclude.append("update_exclude.lst");
    temporary_folder.assign(destination.text());
    temporary_folder.append("tmp");
    temporary.assign(temporary_folder.text());
    temporary.append("/update.tmp");
    if (temporary.length() >= 6000 || config_directory[0] != '/') return failure_pause_ms;

    if (!pack_folder_accepted(pack.text())) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to create soundpack directory '%s'.\n",
                                     destination.text());
        return failure_pause_ms;
    }
    int lock = vond_lock_file_open(lock_path.text());
    struct stat lock_info;
    if (lock < 0 && lstat(lock_path.text(), &lock_info) == 0 && !S_ISREG(lock_info.st_mode)) {
        // Not another client: something no lock is taken on (a link, a
        // FIFO, a folder), left there.
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Soundpack lock file '%s' is not a regular file.  Move it away to let updates "
                "run.\n",
                lock_path.text());
        return failure_pause_ms;
    }
    if (lock < 0) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Soundpack update already in progress, doing nothing.\n");
        return failure_pause_ms;
    }
    if (!pack_folder_accepted(temporary_folder.text())) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to use soundpack download folder '%s'.\n",
                                     temporary_folder.text());
        vond_lock_file_release(lock);
        return failure_pause_ms;
    }
    if (verbose && debug_log_level > 2) {
        vond_client_debug_printf("Filesystem updater -------\n");
        vond_client_debug_printf("Server name:       %s\n", server.host);
        vond_client_debug_printf("Root path:         %s\n", remote_root);
        vond_client_debug_printf("Remote file list:  %s\n", remote_list);
        vond_client_debug_printf("Destination path:  %s\n", destination.text());
        vond_client_debug_printf("Local manifest:    %s\n", manifest.text());
        vond_client_debug_printf("Local ignore list: %s\n", exclude.text());
        vond_client_debug_printf("Temporary file:    %s\n", temporary.text());
    }
    vond_file_updater *updater = new vond_file_updater;
    updater->verbose = verbose;
    updater->message_callback = updater_message;
    updater->port = server.port;
    // Without the trailing slash: a kept file's path is the pack's, '/' and
    // its name, and a name fits the folder by that length.
    if (!updater->set_destination_path(pack.text())) {
        if (debug_log_level > 2)
            vond_client_debug_printf(
                "Unable to access destination directory '%s', aborting update.\n",
                destination.text());
        return failed_attempt(updater, lock);
    }
    if (!updater->set_temporary_file(temporary.text())) {
        if (debug_log_level > 2)
            vond_client_debug_printf(
                "Unable to access temporary download file '%s', aborting update.\n",
                temporary.text());
        return failed_attempt(updater, lock);
    }
    if (!updater->load_current_manifest(manifest.text()) && debug_log_level > 2)
        vond_client_debug_printf("Error loading manifest file '%s', creating new.\n",
                                 manifest.text());
    // Without the player's list the update could overwrite the files it
    // names: one that is there but cannot be read stops the attempt.
    if (updater->load_exclude_manifest(exclude.text()) < 0) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Unable to read exclude list '%s', aborting update.\n",
                                     exclude.text());
        return failed_attempt(updater, lock);
    }
    updater->file_progress_callback = updater_file_progress;
    updater->progress_callback = updater_progress;
    updater->update_filter = filter;
    last_progress_second.store(vond_gettimeofday_seconds());

    int result = updater->run_update(server.host, remote_root, remote_list);
    if (result == vond_file_updater::update_manifest_unsaved) {
        // The manifest no longer matches the folder; the process ends, as it
        // does when the manifest cannot be saved, but through the GUI thread.
        exit_status.store(1);
        return failed_attempt(updater, lock);
    }
    if (result != vond_file_updater::update_done) return failed_attempt(updater, lock);
    if (updater->files_to_update && debug_log_level > 2)
        vond_client_debug_printf("%d/%d files successfully updated.\n", updater->files_updated,
                                 updater->files_to_update);
    delete updater;
    if (debug_log_level > 2)
        vond_client_debug_printf("Soundpack update success, sleeping six hours.\n");
    vond_lock_file_release(lock);
    return success_pause_ms;
}

void updater_thread(void *) {
    for (;;) {
        pause_until(3000);
        pause_until(run_update_attempt(config_directory_path.text(), server_settings));
    }
}

int start_updater(const char *web_host, int port) {
    if (!web_host || !*web_host) return 1;
    if (strlen(web_host) >= sizeof server_settings.host) return 0;
    strcpy(server_settings.host, web_host);
    server_settings.port = port > 0 ? port : 80;
    if (!vond_client_absolute_config_directory(&config_directory_path)) return 0;
    if (!vond_thread_create("soundpack updater", updater_thread, nullptr)) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in vond_soundpack::start_updater(), unable to create downloader thread.\n");
        return 0;
    }
    return 1;
}

} // namespace vond_soundpack
