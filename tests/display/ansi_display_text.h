// Everything an ANSI display holds, as its plain-text log writes it.
#pragma once

#include <cstdio>
#include <string>

#include "display/ansi_display.h"

inline std::string text_of(vond_ansi_display *display) {
    FILE *f = tmpfile();
    if (!f) return "";
    display->write_plain_log(f);
    rewind(f);
    std::string all;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
        all.append(buffer, n);
    fclose(f);
    return all;
}
