// Test helper: points the debug log at a file in a fresh temporary folder for
// the life of the object, sets the log level, and reads the lines back.
#pragma once

#include <string>

class log_capture {
  public:
    explicit log_capture(int level = 3);
    ~log_capture();
    log_capture(const log_capture &) = delete;
    log_capture &operator=(const log_capture &) = delete;

    // Everything written to the log file so far.
    std::string contents() const;
    // Occurrences of text in the log file.
    int count(const std::string &text) const;

    const std::string &folder() const { return dir; }
    const std::string &path() const { return file; }

  private:
    std::string dir;
    std::string file;
    int saved_level;
};

// A fresh temporary folder (mkdtemp) and its recursive removal.
std::string make_temp_folder(const char *prefix);
void remove_tree(const std::string &path);
std::string read_file(const std::string &path);
