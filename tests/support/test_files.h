// Small helpers for tests that lay out files: write bytes to a path (its
// folders made first) or a program to run, and gzip a text in memory, as a
// web server would publish it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "runtime/file_system.h"

inline void write_test_file(const std::string &path, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A program (a stand-in browser, a tool's script) at path, ready to run. Its
// descriptor is closed on exec: a program another thread starts meanwhile
// (an X server, a window manager) would otherwise keep it open for writing
// for its whole life, and every start of this one fails with "Text file
// busy".
inline bool write_test_program(const std::string &path, const std::string &text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0) return false;
    const bool written = vond_write_all(fd, text.data(), text.size());
    return close(fd) == 0 && written && chmod(path.c_str(), 0755) == 0;
}

// The names in a folder (not below it), as a test compares them with what
// should be there.
inline std::set<std::string> folder_names(const std::string &dir) {
    std::set<std::string> out;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
        out.insert(entry.path().filename().string());
    return out;
}

// The inode a path leads to (through links), 0 when there is none: a file
// saved in place keeps it, a replaced one does not.
inline ino_t file_inode(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

inline std::string gzip_text(const std::string &text) {
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound((uLong)text.size()) + 64, '\0');
    stream.next_in = (Bytef *)text.data();
    stream.avail_in = (uInt)text.size();
    stream.next_out = (Bytef *)&out[0];
    stream.avail_out = (uInt)out.size();
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
