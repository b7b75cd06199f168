/*
 * Fills the 23 by 23 automap grid from one map message. parse_automap_message clears the grid and
 * hands the text after the move byte to a map_message_reader. read_sections then reads five
 * sections in a fixed order: vertical links, horizontal links, the low and high corner diagonals,
 * then room rows, one newline-ended row at a time. All sections share the reader's single pointer,
 * so a section that meets the end stops the whole parse. The byte after the last section selects
 * the pulse, and the move byte sets the slide however far parsing got.
 */
#include "display/automap_grid.h"

#include <cstring>

#include "runtime/debug_log.h"

void automap_grid::clear() {
    // Zeroes every cell, so a room missing from the message keeps seed 0 and counts as no room.
    std::memset(cells, 0, sizeof cells);
}

namespace {

void log_bogus_char(int code, const char *section) {
    // Logs only above debug level 1, naming the section, such as "2a.".
    if (debug_log_level > 1)
        vond_client_debug_printf("Error in vond_automap_renderer::display_socket_data() - bogus "
                                 "char '%d' found in section %s.\n",
                                 code, section);
}

// Reads the message row by row; every row reader returns false once the
// message has ended, after which nothing more is read.
class map_message_reader {
  public:
    // p only moves forward through the message and must point into a NUL-terminated string.
    explicit map_message_reader(const char *text) : p(text) {}

    // One row of single characters: store(k, c) for k below limit; the first
    // extra character is logged and the rest of the row skipped.
    template <typename Store> bool read_row(int limit, const char *section, Store store) {
        int k = 0;
        for (;;) {
            signed char c = static_cast<signed char>(*p);
            // A NUL before the row's newline ends the message. It is logged as char 0 and the row
            // counts as unread.
            if (c == 0) {
                log_bogus_char(0, section);
                return false;
            }
            if (c == '\n') {
                // A run of newlines is swallowed at once, so blank lines never count as rows.
                skip_line_feeds();
                return true;
            }
            // Example: with limit 11, a 13-character row stores 11 characters, logs the 12th and
            // skips the 13th. It returns false only if the message ends on that row.
            if (k >= limit) {
                log_bogus_char(c, section);
                skip_rest_of_row();
                return at_end() ? false : true;
            }
            store(k++, c);
            p++;
        }
    }

    // One row of rooms: groups of four characters taken as they come.
    template <typename Store> bool read_room_row(int limit, Store store) {
        int k = 0;
        for (;;) {
            signed char group[4];
            // All four bytes of a group must come before the NUL; a short group is logged and ends
            // the parse.
            for (signed char &c : group) {
                c = static_cast<signed char>(*p);
                if (c == 0) {
                    log_bogus_char(0, "3.");
                    return false;
                }
                p++;
            }
            store(k++, group);
            signed char after = static_cast<signed char>(*p);
            // A NUL right after a whole group ends the parse without a log entry.
            if (after == 0) return false;
            if (after == '\n') {
                skip_line_feeds();
                return true;
            }
            if (k >= limit) {
                log_bogus_char(after, "3.");
                skip_rest_of_row();
                return at_end() ? false : true;
            }
        }
    }

    // After read_sections this is the trailer's first byte.
    char current() const { return *p; }

  private:
    void skip_line_feeds() {
        while (*p == '\n')
            p++;
    }
    void skip_rest_of_row() {
        while (*p && *p != '\n')
            p++;
        skip_line_feeds();
    }
    bool at_end() const { return *p == 0; }

    const char *p;
};

// The move named by byte 0, as the direction the player went.
void scroll_for(char move, automap_message_effects &fx) {
    // A byte outside 'A'..'H' leaves both offsets at 0.
    switch (move) {
    case 'A':
        fx.scroll_dy = 1;
        break; // north
    case 'B':
        fx.scroll_dx = -1;
        break; // east
    case 'C':
        fx.scroll_dy = -1;
        break; // south
    case 'D':
        fx.scroll_dx = 1;
        break; // west
    case 'E':
        fx.scroll_dx = -1, fx.scroll_dy = 1;
        break; // northeast
    case 'F':
        fx.scroll_dx = -1, fx.scroll_dy = -1;
        break;
    case 'G':
        fx.scroll_dx = 1, fx.scroll_dy = -1;
        break;
    case 'H':
        fx.scroll_dx = 1, fx.scroll_dy = 1;
        break;
    default:
        break;
    }
}

bool read_sections(map_message_reader &in, automap_grid &grid) {
    // Section 1 has 12 rows at even y, each with up to 11 links at x = 2k + 1. They are stored as
    // c - 64, so '@' gives 0 and 'D' gives 4, the wall value.
    for (int y = 0; y <= 22; y += 2)
        if (!in.read_row(11, "1.",
                         [&](int k, signed char c) { grid.at(2 * k + 1, y).f4 = c - 64; }))
            return false;
    // Section 2 has 11 rows at odd y, each with up to 12 links at x = 2k.
    for (int y = 1; y <= 21; y += 2)
        if (!in.read_row(12, "2.", [&](int k, signed char c) { grid.at(2 * k, y).f4 = c - 64; }))
            return false;
    // Section 2a sets the low six bits of each corner. Section 2b must follow it, because it ORs
    // bits 16-21 into the same f4.
    for (int y = 0; y <= 22; y += 2)
        if (!in.read_row(12, "2a.", [&](int k, signed char c) { grid.at(2 * k, y).f4 = c & 63; }))
            return false;
    for (int y = 0; y <= 22; y += 2)
        if (!in.read_row(12, "2b.",
                         [&](int k, signed char c) { grid.at(2 * k, y).f4 |= (c & 63) << 16; }))
            return false;
    // Rooms: 11 rows of up to 11 four-byte groups. Room k of row y lands at (2k + 1, y), so k 5 on
    // row 11 is the player's cell (11, 11).
    for (int y = 1; y <= 21; y += 2)
        if (!in.read_room_row(11, [&](int k, const signed char *g) {
                automap_cell &room = grid.at(2 * k + 1, y);
                room.f0 = g[0] - 64;
                room.f1 = g[1] - 64;
                room.f2 = g[2] - 64;
                room.f3 = g[3] - 64;
            }))
            return false;
    return true;
}

} // namespace

automap_message_effects parse_automap_message(const char *text, automap_grid &grid) {
    automap_message_effects fx;
    grid.clear();
    if (!text || !*text) return fx; // an empty message empties the map
    // Parsing starts after the move byte.
    map_message_reader in(text + 1);
    // The pulse is read only when every section finished before the message ended.
    if (read_sections(in, grid)) {
        if (in.current() == 'A') fx.pulse_mode = 1;
        if (in.current() == 'B') fx.pulse_mode = 2;
    }
    // The move byte is applied even when parsing stopped early.
    scroll_for(text[0], fx);
    return fx;
}
