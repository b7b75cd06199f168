// Any bytes as the payload of a "map" tag: the parser fills only the fields
// each kind of cell has, with values a signed character can give, asks for
// no scroll or pulse outside its table, and reads the same message the same
// way whatever the grid held before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/automap_grid.h"
#include "runtime/debug_log.h"

namespace {

bool in_char_range(int32_t v) {
    return v >= -128 - 64 && v <= 127 - 64;
}

void check_cell(const automap_cell &cell, int x, int y) {
    bool odd_x = x % 2, odd_y = y % 2;
    if (odd_x && odd_y) {
        if (cell.f4 || !in_char_range(cell.f0) || !in_char_range(cell.f1) ||
            !in_char_range(cell.f2) || !in_char_range(cell.f3))
            abort();
        return;
    }
    if (cell.f0 || cell.f1 || cell.f2 || cell.f3) abort();
    if (odd_x || odd_y) {
        if (!in_char_range(cell.f4)) abort();
    } else if (cell.f4 & ~(63 | 63 << 16)) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The bogus-character lines are written too, into nothing.
    static int quiet = (vond_client_set_debug_logfile_name("/dev/null"), debug_log_level = 2, 1);
    (void)quiet;
    std::string text(reinterpret_cast<const char *>(data), size);
    static automap_grid grid, again;
    automap_message_effects fx = parse_automap_message(text.c_str(), grid);
    if (fx.scroll_dx < -1 || fx.scroll_dx > 1 || fx.scroll_dy < -1 || fx.scroll_dy > 1) abort();
    if (fx.pulse_mode < 0 || fx.pulse_mode > 2) abort();
    for (int x = 0; x < automap_grid_size; x++)
        for (int y = 0; y < automap_grid_size; y++)
            check_cell(grid.at(x, y), x, y);
    memset(&again, 0x5a, sizeof again);
    automap_message_effects fx_again = parse_automap_message(text.c_str(), again);
    if (memcmp(&grid, &again, sizeof grid) || fx.scroll_dx != fx_again.scroll_dx ||
        fx.scroll_dy != fx_again.scroll_dy || fx.pulse_mode != fx_again.pulse_mode)
        abort();
    return 0;
}
