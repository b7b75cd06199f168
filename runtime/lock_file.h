// Advisory lock files: an exclusive lock on the whole file, taken without
// waiting. The lock belongs to the open descriptor, so it excludes a second
// holder in this process as well as in others, and it conflicts with lockf()
// locks taken by other programs on the same file.
#pragma once

// Opens or creates path (mode 0600) and locks it. The descriptor, or -1 when
// the file cannot be opened, is not a regular file (a symbolic link at path
// is not followed) or the lock is held elsewhere.
int vond_lock_file_open(const char *path);
// Unlocks and closes fd. 1 when the unlock succeeded; 0 for a negative fd or
// a failed unlock (the descriptor is closed either way).
int vond_lock_file_release(int fd);

// One process-wide lock file: remembers the descriptor while it is held.
class vond_lock_file_holder {
  public:
    // 1 when the lock is now held (also when it already was).
    int acquire(const char *path);
    // 1 when a held lock was released.
    int release();
    int is_held() const { return held; }

  private:
    int fd = -1;
    int held = 0;
};
