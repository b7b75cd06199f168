// Saving a file whole or not at all: the bytes go to a temporary beside the
// file, every write is checked, the temporary is flushed to disk and then
// renamed over the file. A crash or a full disk leaves the old file as it
// was, and a save that fails removes its temporary. The new file gets the
// mode (and, where this user may give it, the group) of the file it
// replaces; a new name gets mode 0600.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/fixed_string.h"

enum vond_atomic_temp_name {
    // ".vond-save-XXXXXX.tmp" in the file's folder, made unique: saves of one
    // file never share a temporary, no file a player keeps has this form
    // (is_unique_temp_name tells it), and its length does not grow with the
    // file's name, so any name that fits the folder can be saved. Where the
    // file system allows it, the temporary has no name on disk until just
    // before the rename: a save killed before then leaves nothing behind.
    vond_atomic_temp_unique,
    // "<path>.new", made afresh: whatever stands at that name (a link, a
    // hard link to another file, a FIFO) is removed, never written through.
    vond_atomic_temp_fixed,
};

enum {
    // A symbolic link at path whose target is a regular file stays a link:
    // its target is replaced, through a temporary beside the target. A link
    // to anything else is replaced like a file.
    vond_atomic_follow_link = 1,
    // A regular file its owner may not write (chmod 444), or this user may
    // not write, is left alone: open fails with errno EACCES.
    vond_atomic_spare_read_only = 2,
    // When the folder refuses a temporary for want of permission (EACCES or
    // EPERM) but the regular file itself may be read and written, the file
    // is written in place: the bytes wait in memory, and replace() writes
    // them over the file, cuts it to their length and flushes it to disk.
    // That is not atomic; in_place() tells it. A temporary refused for any
    // other reason (no space, quota, a name too long) fails the open.
    vond_atomic_in_place_if_folder_refuses = 4,
};

class vond_atomic_file {
  public:
    vond_atomic_file() = default;
    // A temporary not renamed over its file is closed and removed; a file
    // to be written in place is left as it was.
    ~vond_atomic_file();
    vond_atomic_file(const vond_atomic_file &) = delete;
    vond_atomic_file &operator=(const vond_atomic_file &) = delete;

    // Creates the temporary for path. 0 when it cannot be made (the name
    // does not fit, the folder refuses it, a link stands in its place) or
    // the file is spared.
    [[nodiscard]] int open(const char *path, vond_atomic_temp_name naming, int flags = 0);
    // Appends bytes. Once a write fails, it and every later one give 0 and
    // nothing after it can succeed.
    int write(const char *bytes, size_t length);
    // Flushes to disk and closes the temporary (one not yet named stays open
    // until replace() names it); 1 when every write, the flush and the close
    // worked, else the temporary is removed.
    [[nodiscard]] int finish();
    // Renames the finished temporary over the file; on failure it is removed.
    // In place: reserves the new length (no space for it fails the save
    // before anything is written), keeps the old bytes in memory and writes
    // them back when a write, the cut or the flush fails.
    [[nodiscard]] int replace();
    // A finished temporary waits to replace its file.
    int finished() const { return state == finished_state; }
    // The file is (to be) written in place, without a temporary.
    int in_place() const { return in_place_mode; }
    // After an in-place replace() that failed: 1 when the file was left
    // reading as its old bytes (untouched, or written back), 0 when it could
    // not be put back and may hold part of the new bytes.
    int kept_old() const { return kept_old_bytes; }
    // The temporary's name; one not yet named on disk gets this name unless
    // it is taken by then.
    const char *temp_path() const { return temp.text(); }

    // "<path>.new", the fixed temporary's name; 0 when it does not fit.
    static int fixed_temp_path(const char *path, vond_fixed_string *out);
    // 1 when open with vond_atomic_spare_read_only (and flags) leaves path
    // alone: it is, or links to, a regular file that may not be written.
    static int spares(const char *path, int flags);
    // 1 when a file name (no folder) has the unique temporary's form, as a
    // save cut short (the program killed) leaves it behind.
    static int is_unique_temp_name(const char *file_name);

  private:
    int create_temporary(vond_atomic_temp_name naming);
    int name_temporary();
    int open_in_place();
    int write_in_place();
    void discard();

    enum { no_temp, writing_state, finished_state } state = no_temp;
    int fd = -1;
    int write_failed = 0;
    int unnamed = 0; // the temporary is not yet linked in under temp
    int in_place_mode = 0;
    int kept_old_bytes = 0;
    std::string in_place_bytes;
    vond_fixed_string target;
    vond_fixed_string temp;
};
