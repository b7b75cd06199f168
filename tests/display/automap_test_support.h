// Builds automap map messages for tests: every row of every section given
// (a row left as it is fills with '@', the character of value 0, because a
// row can never be empty), rooms set by grid position.
#pragma once

#include <string>

#include "display/automap_grid.h"

struct map_message {
    char move = 'Z';
    std::string vertical[12];   // section 1, Y = 0, 2, ... 22
    std::string horizontal[11]; // section 2, Y = 1, 3, ... 21
    std::string first[12];      // section 2a
    std::string second[12];     // section 2b
    std::string rooms[11];      // section 3, Y = 1, 3, ... 21
    std::string trailer;

    static char value(int v) { return static_cast<char>(v + 64); }

    // One character of a link row at grid position (x, y).
    void set_link(int x, int y, int v) {
        std::string &row = (y % 2 == 0) ? vertical[y / 2] : horizontal[y / 2];
        int k = (y % 2 == 0) ? (x - 1) / 2 : x / 2;
        place(row, k, 1, std::string(1, value(v)));
    }
    void set_corner(int x, int y, int low, int high) {
        place(first[y / 2], x / 2, 1, std::string(1, static_cast<char>(64 + low)));
        place(second[y / 2], x / 2, 1, std::string(1, static_cast<char>(64 + high)));
    }
    void set_room(int x, int y, int terrain, int flags, int seed) {
        std::string group = {value(terrain), value(flags), value(seed), value(0)};
        place(rooms[y / 2], (x - 1) / 2, 4, group);
    }

    std::string text() const {
        std::string out(1, move);
        auto rows = [&out](const std::string *list, int count, const char *fill) {
            for (int i = 0; i < count; i++)
                out += (list[i].empty() ? std::string(fill) : list[i]) + "\n";
        };
        rows(vertical, 12, "@");
        rows(horizontal, 11, "@");
        rows(first, 12, "@");
        rows(second, 12, "@");
        rows(rooms, 11, "@@@@");
        return out + trailer;
    }

  private:
    // Characters of empty cells before the one set are '@' (0).
    static void place(std::string &row, int k, int width, const std::string &chars) {
        if (row.size() < static_cast<size_t>((k + 1) * width))
            row.resize(static_cast<size_t>((k + 1) * width), '@');
        row.replace(static_cast<size_t>(k * width), static_cast<size_t>(width), chars);
    }
};
