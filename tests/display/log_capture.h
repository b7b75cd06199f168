// Points the debug log at a fresh file for one test and reads it back, so a
// test can check which lines a failure writes.
#pragma once

#include "runtime/debug_log.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class log_capture {
  public:
    explicit log_capture(int level = 3) : old_level(debug_log_level) {
        char name[] = "/tmp/qm_display_logXXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
        vond_client_set_debug_logfile_name(path.c_str());
        debug_log_level = level;
    }
    ~log_capture() {
        debug_log_level = old_level;
        if (vond_client_debug_logfile_is_open()) vond_client_debug_logfile_close();
        unlink(path.c_str());
    }
    std::string text() const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    int old_level;
    std::string path;
};
