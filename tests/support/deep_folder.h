// A chain of folders below a folder of the test's own, whose deepest path is
// exactly as long as a test asks: up to and past the longest path the
// system takes. The chain is made, and removed whole with top, by names
// relative to each folder, as no path may reach it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

class deep_folder {
  public:
    // top must exist, two bytes or more shorter than length.
    deep_folder(const std::string &top, size_t length) : top(top) {
        fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
        path = top;
        while (fd >= 0 && path.size() < length) {
            // A slash and a name of at most 200 bytes, never leaving room for
            // a slash alone.
            size_t name_length = std::min<size_t>(200, length - path.size() - 1);
            if (length - path.size() - 1 - name_length == 1) name_length--;
            const std::string name(name_length, 'd');
            mkdirat(fd, name.c_str(), 0755);
            const int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = inner;
            path += "/" + name;
        }
    }
    ~deep_folder() {
        if (fd >= 0) close(fd);
        const int top_fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
        if (top_fd >= 0) {
            remove_below(top_fd);
            close(top_fd);
        }
        rmdir(top.c_str());
    }
    deep_folder(const deep_folder &) = delete;
    deep_folder &operator=(const deep_folder &) = delete;

    // Removes everything below the folder open as fd, by names relative to
    // it, so a tree deeper than any path the system takes goes too.
    static void remove_below(int fd) {
        DIR *listing = fdopendir(dup(fd));
        if (!listing) return;
        while (struct dirent *entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (inner >= 0) {
                remove_below(inner);
                close(inner);
                unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            } else {
                unlinkat(fd, name.c_str(), 0);
            }
        }
        closedir(listing);
    }

    std::string top, path; // path: the deepest folder's
    int fd = -1;           // open on it; -1 when the chain could not be made
};
