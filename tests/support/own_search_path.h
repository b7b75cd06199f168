// The search path a test gives the code it runs: one folder of the test's own
// and nothing else. A program the code starts by name (the browser is
// "firefox") can then only be the test's stand-in, never one installed on the
// machine the test happens to run on.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>

// Links each tool, found on the current search path, into folder under its
// own name, for stand-in scripts that need them; false when one is missing.
inline bool link_tools_into(const std::string &folder, std::initializer_list<const char *> tools) {
    const char *path = getenv("PATH");
    for (const char *tool : tools) {
        std::istringstream dirs(path ? path : "");
        std::string dir, found;
        while (found.empty() && std::getline(dirs, dir, ':')) {
            const std::string candidate = (dir.empty() ? "." : dir) + "/" + tool;
            if (access(candidate.c_str(), X_OK) == 0) found = candidate;
        }
        if (found.empty()) return false;
        const std::string link = folder + "/" + tool;
        unlink(link.c_str());
        if (symlink(found.c_str(), link.c_str()) != 0) return false;
    }
    return true;
}

// PATH is folder alone for the object's life, then what it was (or unset).
class own_search_path {
  public:
    explicit own_search_path(const std::string &folder,
                             std::initializer_list<const char *> tools = {}) {
        const char *old = getenv("PATH");
        had_path = old != nullptr;
        if (old) old_path = old;
        mkdir(folder.c_str(), 0700);
        tools_linked = link_tools_into(folder, tools);
        setenv("PATH", folder.c_str(), 1);
    }
    ~own_search_path() {
        if (had_path)
            setenv("PATH", old_path.c_str(), 1);
        else
            unsetenv("PATH");
    }
    own_search_path(const own_search_path &) = delete;
    own_search_path &operator=(const own_search_path &) = delete;

    bool tools_linked = false;

  private:
    std::string old_path;
    bool had_path = false;
};
