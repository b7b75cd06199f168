// vond_file_updater keeps a local folder in step with a compressed file list
// on a web server: it compares the list with the local manifest of what it
// fetched before, downloads each new or changed file into a temporary file
// and renames it into place. Names from the list never leave the folder; a
// name too long to be kept there is skipped (logged once a run).
// Runs on one thread and blocks it.
#pragma once

#include <cstdint>

#include "net/file_manifest.h"

// Largest file the updater fetches.
enum : int64_t { file_updater_max_file_size = 64ll << 20 };

struct vond_file_updater_exclude {
    char *name;
    // Where a file of that name is kept (pvx_file_local_name).
    char *local_name;
    vond_file_updater_exclude *next;
};

class vond_file_updater {
  public:
    vond_file_updater();
    ~vond_file_updater();
    vond_file_updater(const vond_file_updater &) = delete;
    vond_file_updater &operator=(const vond_file_updater &) = delete;

    // Results of run_update.
    enum {
        update_done = 0,
        update_no_temporary_file = 1,
        update_no_destination = 2,
        update_no_manifest_path = 3,
        update_list_failed = 4,
        update_not_writeable = 5,
        // The manifest could not be saved: the caller ends the process.
        update_manifest_unsaved = 6,
    };

    int set_destination_path(const char *path);
    int set_temporary_file(const char *path);
    int load_current_manifest(const char *path);
    // 1 read, 0 no such file, -1 there but not read (not a regular file,
    // a link to anything else, too large: logged).
    int load_exclude_manifest(const char *path);
    int run_update(const char *host, const char *root, const char *list_name);

    int check_destination_path();
    void invoke_message_callback(const char *text);
    void mark_manifest_saved();

    // The web server's port (80 unless set).
    int port = 80;

    vond_file_updater_exclude *exclude_list = nullptr;
    pvx_file_manifest manifest;
    char *manifest_path = nullptr;
    char *temporary_path = nullptr;
    char *destination_path = nullptr;
    int manifest_changed = 0;
    int64_t last_save_time = 0;
    int verbose = 0;
    int pause_ms = 0;
    double current_file_bytes = 0;

    void *user_data = nullptr;
    void (*file_progress_callback)(void *user_data, double received, double expected) = nullptr;
    void (*progress_callback)(void *user_data, double done, double total) = nullptr;
    void (*message_callback)(void *user_data, const char *text) = nullptr;
    // 0 skips the name like an excluded one ("Skipping file" message).
    int (*update_filter)(const char *name, const pvx_file_record *record) = nullptr;

    int32_t entries_loaded = 0, entries_kept = 0, remote_records = 0, files_skipped = 0;
    int32_t files_to_update = 0, files_updated = 0, failed_downloads = 0, other_failures = 0;
    double total_bytes = 0, bytes_processed = 0, progress_bytes = 0, updated_bytes = 0;

    // Called by the download of one file.
    void file_progress(int64_t received, int64_t expected);

  private:
    int needs_update(const pvx_file_record *record);
    // local: where a file of that name is kept (pvx_file_local_name).
    int is_excluded(const char *name, const char *local);
    int download_files(const char *host, const char *root, pvx_file_record **todo, int count);
    // What became of one file: fetch_file leaves no temporary behind
    // unless it was moved into place.
    enum { fetch_moved, fetch_download_failed, fetch_not_moved, fetch_run_stopped };
    int fetch_file(const char *host, const char *path, const pvx_file_record *record,
                   const char *target);
    // made: set once the temporary file exists.
    int download_file(const char *host, const char *path, const pvx_file_record *record, int *made);
    int check_temporary_file();
    void report_progress();
    void maybe_save_manifest();
    int save_manifest();
    void message(const char *text);
    void verbose_message(const char *text);
    int64_t now();

    int save_failed = 0;
};
