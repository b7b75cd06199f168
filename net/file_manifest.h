// The file updater's records: the local manifest of fetched files and the
// record lines it shares with the remote file list ("hash size name"). Hash
// texts are only ever compared as text. Updater thread only.
#pragma once

#include <cstdint>

#include "runtime/void_pointer_hash_table.h"

class vond_fixed_string;

// One file: name, hash text and size. Remote list records and manifest
// entries have the same shape.
struct pvx_file_record {
    char *name;
    char *hash;
    int32_t size;
    pvx_file_record *next;
};

pvx_file_record *pvx_file_record_new(const char *name, const char *hash, int32_t size);
void pvx_file_record_free(pvx_file_record *record);
void pvx_file_record_free_list(pvx_file_record *list);

// Longest line of either file, and longest hash text.
enum { pvx_line_max = 5999 };
// Longest file name the updater accepts.
enum { pvx_name_max = 1000 };

// 1 when a listed name stays inside the destination folder and makes a sound
// file name: no ".." component, at least one component besides empty and "."
// ones (a leading '/' is one such), no '\', no control byte or DEL, at most
// pvx_name_max bytes.
int pvx_file_name_is_safe(const char *name);
// Where a listed name is kept below the destination folder: its components
// without the empty and "." ones, joined by single '/'s.
void pvx_file_local_name(const char *name, vond_fixed_string *out);

class pvx_file_manifest {
  public:
    pvx_file_manifest();
    ~pvx_file_manifest();
    pvx_file_manifest(const pvx_file_manifest &) = delete;
    pvx_file_manifest &operator=(const pvx_file_manifest &) = delete;

    // Parses a record line. 1 with *record set, 0 for a comment or empty
    // line, -1 for a syntax error (logged with source and the line).
    static int parse_line(const char *line, const char *source, pvx_file_record **record);

    // Appends the file's records. The count loaded, or -1 when the file cannot
    // be opened or holds a syntax error (records before it stay).
    int load_file(const char *path);
    // Drops entries whose file under destination is missing, not a regular
    // file, of another size, or whose name is not safe. The count removed.
    int prune(const char *destination);
    // Removes, in one pass, the entries drop gives nonzero for. The count
    // removed.
    int remove_entries(int (*drop)(const pvx_file_record *entry, void *data), void *data);
    // Writes the whole manifest to a temporary file beside path and renames
    // it over path, so a failed save leaves the old file whole. 1 written, 0
    // (logged) when any step failed.
    int save_file(const char *path);
    // 0 when something a save cannot replace is in its way: a folder at
    // path or at the temporary beside it. Every save fails until it is
    // moved away; *blocking gets its path.
    static int can_save(const char *path, vond_fixed_string *blocking);

    pvx_file_record *find(const char *name);
    // Gives the named entry a new hash and size; a new entry goes to the front.
    void set_entry(const char *name, const char *hash, int32_t size);
    // Appends a record (taken over) at the end of the list.
    void append(pvx_file_record *record);

    pvx_file_record *first() const { return head; }
    int32_t count() const { return entries; }

  private:
    void unlink(pvx_file_record *record, pvx_file_record *previous);

    pvx_file_record *head = nullptr;
    pvx_file_record *tail = nullptr;
    int32_t entries = 0;
    vond_void_pointer_hash_table table;
};
