/*
 * Helpers for temporary folders and whole-file reads, and log_capture. Its constructor closes any
 * open debug log before renaming it, so later lines go to the new file. Its destructor closes the
 * log again, clears the name, restores the saved level and deletes the folder. count() rereads the
 * whole file on every call.
 */
#include "tests/runtime/log_capture.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "runtime/debug_log.h"

std::string make_temp_folder(const char *prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the returned string names the folder made; failure
    // aborts the test run.
    char *made = mkdtemp(&pattern[0]);
    if (!made) abort();
    return pattern;
}

// FTW_DEPTH removes a folder's contents before the folder itself, and FTW_PHYS removes symbolic
// links instead of following them.
void remove_tree(const std::string &path) {
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

log_capture::log_capture(int level) : saved_level(debug_log_level) {
    dir = make_temp_folder("qm_log");
    file = dir + "/rclient_log.txt";
    if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
    vond_client_set_debug_logfile_name(file.c_str());
    debug_log_level = level;
}

log_capture::~log_capture() {
    if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
    vond_client_set_debug_logfile_name(nullptr);
    debug_log_level = saved_level;
    remove_tree(dir);
}

std::string log_capture::contents() const {
    return read_file(file);
}

int log_capture::count(const std::string &text) const {
    std::string all = contents();
    int n = 0;
    // Searching again from at + 1 counts overlapping matches: aa is found twice in aaa.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        n++;
    return n;
}
