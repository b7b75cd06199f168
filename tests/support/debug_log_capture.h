// Points the debug log at a fresh file for the life of one test and reads it
// back, so a test can check which lines a failure writes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/debug_log.h"

class debug_log_capture {
  public:
    explicit debug_log_capture(int level = 2) : old_level(debug_log_level) {
        char name[] = "/tmp/qm_test_logXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
        vond_client_set_debug_logfile_name(path.c_str());
        debug_log_level = level;
    }
    ~debug_log_capture() {
        debug_log_level = old_level;
        if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
        unlink(path.c_str());
    }
    debug_log_capture(const debug_log_capture &) = delete;
    debug_log_capture &operator=(const debug_log_capture &) = delete;

    std::string text() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool contains(const std::string &line) const { return text().find(line) != std::string::npos; }

  private:
    int old_level;
    std::string path;
};
