/*
 * Checks parse_automap_message against texts built by map_message: the first byte selects the
 * scroll of the move, the following sections fill the link, corner and room cells of the grid, and
 * a trailer selects the pulse mode. The later tests feed malformed text (overlong rows, an early
 * end, line feeds inside room groups, empty input, bytes above 127) and check what is kept and
 * what is logged.
 */
#include "display/automap_grid.h"

#include <gmock/gmock.h>

#include "tests/display/automap_test_support.h"
#include "tests/support/debug_log_capture.h"

namespace {

// Only 'A' to 'H' scroll, one step in each of the eight directions; 'E', for one, gives dx -1 and
// dy 1, while 'Z' and the lower-case 'a' give no scroll.
TEST(AutomapMessage, FirstByteGivesTheScrollOfTheMove) {
    struct {
        char move;
        int dx, dy;
    } table[] = {{'A', 0, 1},   {'B', -1, 0}, {'C', 0, -1}, {'D', 1, 0}, {'E', -1, 1},
                 {'F', -1, -1}, {'G', 1, -1}, {'H', 1, 1},  {'Z', 0, 0}, {'a', 0, 0}};
    for (const auto &row : table) {
        map_message m;
        m.move = row.move;
        automap_grid grid;
        automap_message_effects fx = parse_automap_message(m.text().c_str(), grid);
        EXPECT_EQ(fx.scroll_dx, row.dx) << row.move;
        EXPECT_EQ(fx.scroll_dy, row.dy) << row.move;
    }
}

TEST(AutomapMessage, EverySectionFillsItsCells) {
    map_message m;
    m.set_link(21, 22, 4); // last vertical link of section 1
    m.set_link(1, 0, -3);  // values below 0 too
    m.set_link(22, 21, 2); // last horizontal link of section 2
    // A corner holds both diagonals in one value, the second shifted up 16 bits: 3 and 4 give 3 |
    // 4 << 16.
    m.set_corner(22, 22, 3, 4);
    m.set_corner(0, 0, 2, 0);
    m.set_room(11, 11, 5, room_road | room_star, 17);
    // A negative seed still counts as a present room, while room (9, 11), never set, is absent.
    m.set_room(21, 21, 34, 0, -1);
    automap_grid grid;
    parse_automap_message(m.text().c_str(), grid);
    EXPECT_EQ(grid.at(21, 22).f4, 4);
    EXPECT_EQ(grid.at(1, 0).f4, -3);
    EXPECT_EQ(grid.at(22, 21).f4, 2);
    EXPECT_EQ(grid.at(22, 22).f4, 3 | 4 << 16);
    EXPECT_EQ(grid.at(0, 0).f4, 2);
    const automap_cell &centre = grid.at(11, 11);
    EXPECT_EQ(centre.f0, 5);
    EXPECT_EQ(centre.f1, room_road | room_star);
    EXPECT_EQ(centre.f2, 17);
    EXPECT_TRUE(grid.room_present(21, 21));
    EXPECT_EQ(grid.at(21, 21).f2, -1);
    EXPECT_FALSE(grid.room_present(9, 11));
}

TEST(AutomapMessage, TrailerStartsAPulse) {
    struct {
        const char *trailer;
        int mode;
    } table[] = {{"A", 1}, {"B", 2}, {"C", 0}, {"", 0}};
    for (const auto &row : table) {
        map_message m;
        m.trailer = row.trailer;
        automap_grid grid;
        EXPECT_EQ(parse_automap_message(m.text().c_str(), grid).pulse_mode, row.mode)
            << row.trailer;
    }
}

TEST(AutomapMessage, OverlongRowKeepsItsFirstCharactersAndLogsTheFirstExtra) {
    map_message m;
    // A link row holds eleven links, at x = 1, 3, ..., 21, so the twelfth character 'Q' is the
    // first extra; it is logged and the rest of the row skipped.
    m.vertical[0] = std::string(11, 'B') + "Q" + "xyz"; // 'Q' is 81
    m.set_room(1, 1, 3, 0, 9);
    m.trailer = "A";
    debug_log_capture log(2);
    automap_grid grid;
    automap_message_effects fx = parse_automap_message(m.text().c_str(), grid);
    EXPECT_TRUE(log.contains("bogus char '81' found in section 1."));
    EXPECT_EQ(grid.at(21, 0).f4, 2); // the eleventh kept
    EXPECT_EQ(grid.at(1, 1).f0, 3);  // the rest of the message read as usual
    EXPECT_EQ(fx.pulse_mode, 1);
}

TEST(AutomapMessage, MessageEndingInsideARoomKeepsTheRoomsBeforeIt) {
    map_message m;
    m.set_room(1, 3, 4, 0, 5);
    m.set_room(3, 3, 6, 0, 7);
    m.rooms[1] += "X";
    m.trailer = "A";
    std::string text = m.text();
    // Cut two characters into the third group of the second room row.
    size_t row = text.find(m.rooms[1]);
    // Room groups are four characters long: 8 skips the two rooms that were set, and 2 more ends
    // the text inside the third group.
    text = text.substr(0, row + 8 + 2);
    debug_log_capture log(2);
    automap_grid grid;
    automap_message_effects fx = parse_automap_message(text.c_str(), grid);
    EXPECT_TRUE(grid.room_present(1, 3));
    EXPECT_TRUE(grid.room_present(3, 3));
    EXPECT_EQ(fx.pulse_mode, 0);
    // The text's end is read as character 0 and logged, the rooms already read stay, and the
    // missing trailer leaves the pulse mode 0.
    EXPECT_TRUE(log.contains("bogus char '0' found in section 3."));
}

TEST(AutomapMessage, LineFeedInsideARoomGroupIsTakenAsAField) {
    map_message m;
    // The first room of row Y = 1 has its fourth field a line feed; the row
    // then goes on with the next characters as its second room.
    m.rooms[0] = std::string("CAC") + "\n" + "DAE@";
    automap_grid grid;
    parse_automap_message(m.text().c_str(), grid);
    // Fields are stored as the character minus 64: 'C' gives 3, the line feed gives '\n' - 64, and
    // the next group "DAE@" becomes room (3, 1) with 'D' as 4 and 'E' as 5.
    EXPECT_EQ(grid.at(1, 1).f3, '\n' - 64);
    EXPECT_EQ(grid.at(3, 1).f0, 4);
    EXPECT_EQ(grid.at(3, 1).f2, 5);
}

TEST(AutomapMessage, EmptyOrShortMessagesLeaveCellsEmpty) {
    automap_grid grid;
    grid.at(11, 11).f2 = 9;
    // Parsing starts from an empty grid: the seed set just before is gone even though the message
    // is empty.
    automap_message_effects fx = parse_automap_message("", grid);
    EXPECT_FALSE(grid.room_present(11, 11));
    EXPECT_EQ(fx.pulse_mode, 0);
    EXPECT_EQ(fx.scroll_dy, 0);

    // A line feed at byte 1 makes an empty first row; the next row is Y = 2.
    automap_message_effects fx2 = parse_automap_message("A\nB", grid);
    EXPECT_EQ(grid.at(1, 0).f4, 0);
    EXPECT_EQ(grid.at(1, 2).f4, 2);
    EXPECT_EQ(fx2.scroll_dy, 1);
}

TEST(AutomapMessage, BytesAboveAsciiAreSignedCharacters) {
    map_message m;
    // rooms[5] is row Y = 11; twenty '@' fill the five groups of x = 1 to 9, so the high bytes
    // land in room (11, 11).
    m.rooms[5] = std::string(20, '@') + "\x85\x40\xf0\x40"; // room (11, 11)
    automap_grid grid;
    parse_automap_message(m.text().c_str(), grid);
    // The byte 0x85 is read as the signed char -123 before 64 is taken off, giving -187 rather
    // than a positive value.
    EXPECT_EQ(grid.at(11, 11).f0, -123 - 64);
    EXPECT_EQ(grid.at(11, 11).f2, -16 - 64);
}

} // namespace
