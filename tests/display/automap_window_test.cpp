/*
 * Tests the automap window and its renderer inside a wxFrame, using a host whose answers come from
 * file-scope variables and which records stored cell sizes and sent command lines. Each test
 * builds map messages with map_message, passes their text to process_socket_data, then steps
 * animate() by hand and checks scroll offsets, pulse radii, the message queue, the grid, rendered
 * pixels or the commands sent. SetUp resets the shared variables before make_panel, because
 * building the panel passes configured_size to set_map_size. The last test checks that closing
 * vond_automap_frame is vetoed, hides the frame and calls on_close once.
 */
#include "display/automap_window.h"

#include <gmock/gmock.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "display/colour_themes.h"
#include "tests/display/automap_test_support.h"
#include "tests/display/text_view_support.h"
#include "tests/support/debug_log_capture.h"

namespace {

// State read and written by automap_test_host; SetUp resets all four before each test, so a test
// may change them freely.
int playing = 1;
int configured_size = 9;
std::vector<int> stored_sizes;
std::vector<std::string> sent;

// Gives {-1, -1, -1} when pixel_at returns null for a point outside the bitmap, so such a read
// fails a comparison instead of dereferencing null.
vond_rgb pixel(const vond_bitmap &b, int x, int y) {
    const uint8_t *p = b.pixel_at(x, y);
    return p ? vond_rgb{p[0], p[1], p[2]} : vond_rgb{-1, -1, -1};
}

const vond_rgb white = {255, 255, 255}, black = {0, 0, 0};

// The window's answers from the test's variables above.
class automap_test_host : public test_display_host {
  public:
    // The two int arguments of process_command_line are ignored; only the line is recorded.
    int is_playing() override { return ::playing; }
    void store_automap_size(int size) override { stored_sizes.push_back(size); }
    void process_command_line(const char *line, int, int) override { ::sent.push_back(line); }
};

class automap_window_test : public ::testing::Test {
  protected:
    void SetUp() override {
        playing = 1;
        configured_size = 9;
        stored_sizes.clear();
        sent.clear();
        frame = new wxFrame(nullptr, wxID_ANY, "automap test", wxDefaultPosition, wxSize(400, 400));
        make_panel();
    }
    void TearDown() override {
        delete frame;
        vond_embedded_window::tick_animations(20);
    }
    void make_panel() {
        // Destroying the old panel first leaves one automap in the frame when a test rebuilds it,
        // and map is then taken from the new panel so it never points at a destroyed renderer.
        if (panel) panel->Destroy();
        panel = new vond_automap_window(frame, host, wxID_ANY, "main automap");
        panel->set_fonts(&test_text_font(), &test_text_font());
        // The window gives the map the character's stored size.
        panel->set_map_size(configured_size);
        map = panel->renderer;
    }
    // Ticks of the animation until it stops (at most 200).
    int ticks_until_still() {
        int n = 0;
        // The 200-tick cap ends the loop even if the animation never stops; a test can compare the
        // count with 200 to show it did stop.
        while (map->animating && n < 200) {
            map->animate();
            n++;
        }
        return n;
    }
    vond_bitmap &rendered() {
        // Renders into the renderer's own backing bitmap and returns it, so the reference shows
        // the view as of this call and is overwritten by the next.
        vond_bitmap &b = map->backing_bitmap();
        map->render(b);
        return b;
    }

    automap_test_host host;
    wxFrame *frame = nullptr;
    vond_automap_window *panel = nullptr;
    vond_automap_renderer *map = nullptr;
};

TEST_F(automap_window_test, CellSizeStaysOddAndBoundedAndIsStored) {
    // With cell size 9 the view is 165 pixels square; the panel adds one pixel each side and a
    // 22-pixel title above with one pixel below, so 165 + 2 = 167 wide and 22 + 165 + 1 = 188
    // high, with the map at (1, 22).
    EXPECT_EQ(map->view_size, 165);
    EXPECT_EQ(panel->GetClientSize(), wxSize(167, 188));
    EXPECT_EQ(map->GetPosition(), wxPoint(1, 22));
    struct {
        int set;
        int expected;
    } table[] = {{8, 9},   {13, 13}, {6, 7},    {0, 5},          {-3, 5},
                 {41, 41}, {42, 41}, {400, 41}, {2147483647, 41}};
    // Even sizes round up to the next odd one (8 to 9, 6 to 7), anything under 5 becomes 5 and
    // anything over 41 becomes 41 (42 gives 41, not 43); each result is stored and sizes the map
    // bitmap to 23 cells plus one pixel, e.g. 23 * 9 + 1 = 208.
    for (const auto &row : table) {
        panel->set_map_size(row.set);
        EXPECT_EQ(map->cell_size, row.expected) << row.set;
        EXPECT_EQ(stored_sizes.back(), row.expected) << row.set;
        EXPECT_EQ(map->map_bitmap().GetWidth(), 23 * row.expected + 1);
    }
    panel->set_map_size(7);
    // Two zooms from 7 end at the floor of 5 and two from 39 at the ceiling of 41, so zooming
    // never leaves the range.
    panel->zoom_out();
    panel->zoom_out();
    EXPECT_EQ(map->cell_size, 5);
    panel->set_map_size(39);
    panel->zoom_in();
    panel->zoom_in();
    EXPECT_EQ(map->cell_size, 41);

    // A stored size out of range is brought back in when the map is built.
    configured_size = 401;
    stored_sizes.clear();
    make_panel();
    EXPECT_EQ(map->cell_size, 41);
    EXPECT_EQ(stored_sizes.back(), 41);
    // 23 * 41 + 1 = 944: the bitmap follows the clamped size, not the stored 401.
    EXPECT_EQ(map->map_bitmap().GetWidth(), 944);
}

TEST_F(automap_window_test, MoveScrollsTheMapIntoPlaceAndPulsesRunBeside) {
    map_message m;
    m.move = 'A';
    m.set_room(11, 11, 5, 0, 3);
    // Move 'A' with a room in the centre cell starts a vertical scroll of 18 pixels, which each
    // animate() cuts by 3 until 0, six ticks in all.
    map->process_socket_data(m.text().c_str(), int(m.text().size()));
    EXPECT_EQ(map->scroll_y, 18);
    std::vector<int> offsets;
    while (map->scroll_y) {
        map->animate();
        offsets.push_back(map->scroll_y);
    }
    EXPECT_EQ(offsets, (std::vector<int>{15, 12, 9, 6, 3, 0}));

    m.trailer = "A";
    // Trailer "A" starts a pulse at radius 1 that grows by one per tick to 9 and then drops to 0;
    // the scroll from the same message is over by then.
    map->process_socket_data(m.text().c_str(), int(m.text().size()));
    EXPECT_EQ(map->pulse_radius, 1);
    std::vector<int> radii;
    while (map->pulse_radius) {
        map->animate();
        radii.push_back(map->pulse_radius);
    }
    EXPECT_EQ(radii, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(map->scroll_y, 0);

    m.trailer = "B";
    map->process_socket_data(m.text().c_str(), int(m.text().size()));
    EXPECT_EQ(map->pulse_radius, 9);
    map->animate();
    EXPECT_EQ(map->pulse_radius, 8);
}

TEST_F(automap_window_test, QueuedMapsAreShownInOrderAndCatchUp) {
    // One map scrolling, three waiting: speedup 1, 1, then back to 0.
    std::vector<std::string> texts;
    for (int i = 0; i < 4; i++) {
        map_message m;
        m.move = 'B';
        m.set_room(11, 11, 1 + i, 0, 1 + i);
        texts.push_back(m.text());
    }
    for (const std::string &t : texts)
        map->process_socket_data(t.c_str(), int(t.size()));
    EXPECT_EQ(map->queued_messages(), 3);
    std::vector<int> speedups;
    std::vector<int> shown;
    while (map->animating) {
        int before = map->queued_messages();
        map->animate();
        // Records the speedup and the centre room's first value each time a map leaves the queue;
        // the values 2, 3, 4 are those the three queued maps set, in arrival order.
        if (map->queued_messages() != before) {
            speedups.push_back(map->speedup);
            shown.push_back(map->map_grid().at(11, 11).f0);
        }
    }
    EXPECT_EQ(speedups, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(shown, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(map->speedup, 0);

    // A map without a scroll taken from the queue leaves the animation
    // still; the next message must still wait behind the ones queued.
    map_message still;
    still.set_room(11, 11, 7, 0, 7);
    map_message newest;
    newest.set_room(11, 11, 9, 0, 9);
    map->process_socket_data(texts[0].c_str(), int(texts[0].size()));
    map->process_socket_data(still.text().c_str(), int(still.text().size()));
    map->process_socket_data(texts[1].c_str(), int(texts[1].size()));
    // Steps until the still map leaves the queue; it is shown with no scroll, so the animation
    // stops while texts[1] is still waiting.
    while (map->queued_messages() == 2)
        map->animate();
    EXPECT_EQ(map->map_grid().at(11, 11).f0, 7);
    EXPECT_FALSE(map->animation_running());
    // The newest message joins the queue, two waiting, instead of being shown at once; once
    // drained the centre room holds its value 9.
    map->process_socket_data(newest.text().c_str(), int(newest.text().size()));
    EXPECT_EQ(map->queued_messages(), 2);
    ticks_until_still();
    EXPECT_EQ(map->map_grid().at(11, 11).f0, 9);
}

TEST_F(automap_window_test, FullQueueDropsTheOldestMaps) {
    debug_log_capture log(2);
    // Forty scrolling maps overflow the queue: it stays at queue_limit, the log reports it, and
    // once drained the centre room's seed value is 40 from the last message, so the oldest maps
    // were the ones dropped.
    for (int i = 0; i < 40; i++) {
        map_message m;
        m.move = 'C';
        m.set_room(11, 11, 1, 0, 1 + i);
        map->process_socket_data(m.text().c_str(), int(m.text().size()));
    }
    EXPECT_EQ(map->queued_messages(), vond_automap_renderer::queue_limit);
    EXPECT_TRUE(log.contains("automap queue full"));
    map->animate(); // the scroll goes on; nothing more is queued
    int ticks = ticks_until_still();
    EXPECT_LT(ticks, 200);
    EXPECT_EQ(map->map_grid().at(11, 11).f2, 40);
}

TEST_F(automap_window_test, LongMessagesAreCutTheSameWayQueuedOrNot) {
    map_message m;
    m.vertical[0] = "A" + std::string(5000, 'x'); // overlong: all but 11 skipped
    m.set_room(11, 11, 3, 0, 3);
    m.trailer = "A";
    const std::string text = m.text();
    debug_log_capture log(2);
    map->process_socket_data(text.c_str(), int(text.size()));
    EXPECT_TRUE(log.contains("automap too big, got len"));
    // Cut at 4079 bytes: the rows and trailer beyond are never read.
    EXPECT_FALSE(map->map_grid().room_present(11, 11));
    EXPECT_EQ(map->pulse_radius, 0);

    map_message scrolling;
    scrolling.move = 'A';
    map->process_socket_data(scrolling.text().c_str(), int(scrolling.text().size()));
    // Sent behind a scrolling map, the same text is queued first and still loses the room and the
    // pulse once shown, so the cut happens the same way on both paths.
    map->process_socket_data(text.c_str(), int(text.size()));
    ticks_until_still();
    EXPECT_FALSE(map->map_grid().room_present(11, 11));
    EXPECT_EQ(map->pulse_radius, 0);
}

TEST_F(automap_window_test, WalkFailBumpsTheMapOnlyForADirection) {
    struct {
        const char *text;
        int x, y;
    } table[] = {{"0", 0, -6}, {"2", 0, 6},  {"5", 6, 6}, {"7", -6, -6},
                 {"9", 0, 0},  {"-1", 0, 0}, {"x", 0, 0}, {nullptr, 0, 0}};
    // A direction digit bumps the scroll by 6 pixels on one or both axes, e.g. "0" gives (0, -6)
    // and "5" gives (6, 6); "9", "-1", a non-digit and null leave it at rest, and each bump runs
    // out before the next row.
    for (const auto &row : table) {
        map->walk_failed(row.text);
        EXPECT_EQ(map->scroll_x, row.x) << (row.text ? row.text : "NULL");
        EXPECT_EQ(map->scroll_y, row.y) << (row.text ? row.text : "NULL");
        ticks_until_still();
    }
    // Nothing while the map moves.
    map->walk_failed("1");
    map->walk_failed("3");
    EXPECT_EQ(map->scroll_x, 6);
}

TEST_F(automap_window_test, HitTestAndClicksSendTheCompassWords) {
    // Cell size 9: a 165-pixel square.
    struct {
        int x, y, code;
        const char *word;
    } table[] = {{160, 5, 10, "up"},        {139, 26, 10, "up"},        {160, 160, 9, "down"},
                 {82, 82, 0, nullptr},      {92, 92, 0, nullptr},       {150, 82, 1, "east"},
                 {150, 150, 9, "down"},     {120, 120, 2, "southeast"}, {82, 150, 3, "south"},
                 {20, 150, 4, "southwest"}, {10, 82, 5, "west"},        {20, 20, 6, "northwest"},
                 {82, 10, 7, "north"},      {120, 40, 8, "northeast"}};
    // In the 165-pixel view centred on 82, code 0 near the centre sends nothing, codes 1 to 8 run
    // clockwise from east to northeast, and the lower and upper right corners give 9 (down) and 10
    // (up); each left press goes through the map's event handler and must send exactly that word.
    for (const auto &row : table) {
        EXPECT_EQ(map->hit_test(row.x, row.y), row.code) << row.x << "," << row.y;
        sent.clear();
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = row.x;
        down.m_y = row.y;
        down.SetEventObject(map);
        map->GetEventHandler()->ProcessEvent(down);
        if (row.word)
            EXPECT_EQ(sent, std::vector<std::string>{row.word});
        else
            EXPECT_TRUE(sent.empty());
    }
    // Not playing: the pointer is ignored.
    playing = 0;
    sent.clear();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = 160;
    down.m_y = 5;
    map->GetEventHandler()->ProcessEvent(down);
    EXPECT_TRUE(sent.empty());
}

TEST_F(automap_window_test, MarkerStandsOutOnItsRoomAndThePulseHidesTheMap) {
    const int c = 82;
    struct {
        int terrain;
        bool room;
        vond_rgb marker;
    } table[] = {{31, true, {0, 0, 0}},
                 {5, true, {255, 255, 255}},
                 {25, true, {0, 255, 255}},
                 {9, true, {0, 0, 255}},
                 {1, false, {255, 255, 255}}};
    for (const auto &row : table) {
        map_message m;
        if (row.room) m.set_room(11, 11, row.terrain, 0, 2);
        map->process_socket_data(m.text().c_str(), int(m.text().size()));
        ticks_until_still();
        const vond_bitmap &b = rendered();
        // Two pixels on the marker, above and right of centre, take a colour chosen by the room's
        // terrain: black on 31, white on 5 and with no room, cyan on 25, blue on 9.
        EXPECT_EQ(pixel(b, c, c - 4), row.marker) << row.terrain;
        EXPECT_EQ(pixel(b, c + 3, c), row.marker) << row.terrain;
        // Away from the marker the view is the map bitmap at its offset.
        const int origin = c - 23 * 9 / 2 - 1;
        EXPECT_EQ(pixel(b, c + 6, c + 6), pixel(map->map_bitmap(), c + 6 - origin, c + 6 - origin));
    }

    map_message pulse;
    pulse.set_room(11, 11, 5, 0, 2);
    pulse.trailer = "A";
    map->process_socket_data(pulse.text().c_str(), int(pulse.text().size()));
    map->animate(); // radius 2: squares from 18 pixels out
    const vond_bitmap &b = rendered();
    // At radius 2 the pixels 18 and 16 left of centre are white while 15 in and (88, 88) are
    // black, so the pulse covers the map.
    EXPECT_EQ(pixel(b, c - 18, c), white);
    EXPECT_EQ(pixel(b, c - 16, c), white);
    EXPECT_EQ(pixel(b, c - 15, c), black);
    EXPECT_EQ(pixel(b, c + 6, c + 6), black);

    // Not playing: black, and the map bitmap holds nothing.
    playing = 0;
    ticks_until_still();
    // With playing 0 the rebuilt map bitmap is black even inside the centre room cell, at pixel 11
    // * 9 + 5 = 104.
    map->rebuild_map_bitmap();
    EXPECT_EQ(pixel(rendered(), c + 6, c + 6), black);
    EXPECT_EQ(pixel(map->map_bitmap(), 11 * 9 + 5, 11 * 9 + 5), black);
}

TEST_F(automap_window_test, CompassLightsExitsAndTheHoveredArrow) {
    map->pointer_inside = 1;
    map->exit_mask = 256; // up
    map->hovered = 7;     // north
    const vond_bitmap &b = rendered();
    // For v = 165: l = 67 and e = 151, so the samples fall at (151, 21) on up, (82, 23) on north
    // and (82, 141) on south.
    const int v = 165, c = 82, l = 41 * v / 100, e = 92 * v / 100;
    // Fills at the far end of the arrows' shafts (3q from the point, q = 3),
    // clear of the labels.
    EXPECT_EQ(pixel(b, e, 8 * v / 100 + 8), (vond_rgb{32, 64, 32})); // up: lit
    EXPECT_EQ(pixel(b, c, c - l + 8), (vond_rgb{64, 32, 32}));       // north: hovered
    EXPECT_EQ(pixel(b, c, c + l - 8), (vond_rgb{32, 32, 32}));       // south: neither
    // exit_mask 1 lights north, which is also hovered, giving the brighter {64, 160, 64}; with the
    // pointer outside the same pixel is black.
    map->exit_mask = 1;
    EXPECT_EQ(pixel(rendered(), c, c - l + 8), (vond_rgb{64, 160, 64})); // lit and hovered
    map->pointer_inside = 0;
    EXPECT_EQ(pixel(rendered(), c, c - l + 8), black);
}

TEST_F(automap_window_test, TitleShowsMapAreaOrCombatInAThemedFrame) {
    // Text pixels at full coverage come within a step of the text colour.
    auto title_has = [&](const vond_rgb &colour) {
        vond_bitmap &b = panel->backing_bitmap();
        panel->render(b);
        // Scans the title rows 1 to 20, inside the one-pixel frame on each side.
        for (int y = 1; y < 21; y++)
            for (int x = 1; x < b.GetWidth() - 1; x++) {
                vond_rgb p = pixel(b, x, y);
                if (std::abs(p.red - colour.red) <= 1 && std::abs(p.green - colour.green) <= 1 &&
                    std::abs(p.blue - colour.blue) <= 1)
                    return true;
            }
        return false;
    };
    panel->set_area_name("Old Town");
    EXPECT_TRUE(title_has(white));
    panel->set_combat("");
    // In combat the title text turns {255, 128, 128} and no white text remains.
    EXPECT_TRUE(title_has(vond_rgb{255, 128, 128}));
    EXPECT_FALSE(title_has(white));
    panel->clear_combat("");
    EXPECT_TRUE(title_has(white));

    vond_bitmap &b = panel->backing_bitmap();
    panel->render(b);
    // Rows 0 and 21 take the theme's automap frame colour while the corner pixel (0, 0) stays
    // black.
    EXPECT_EQ(pixel(b, 5, 0), theme_color(slot_automap_frame));
    EXPECT_EQ(pixel(b, 5, 21), theme_color(slot_automap_frame));
    EXPECT_EQ(pixel(b, 0, 0), black);
    panel->start_flash(); // 16 steps: black first
    panel->render(b);
    EXPECT_EQ(pixel(b, 5, 0), black);
    // Ten ticks of 20 carry the flash far enough for the frame to show white.
    for (int i = 0; i < 10; i++)
        vond_embedded_window::tick_animations(20);
    panel->render(b);
    EXPECT_EQ(pixel(b, 5, 0), white);
    EXPECT_TRUE(panel->is_animating()); // stays on the list after the flash too

    panel->reset();
    EXPECT_EQ(panel->combat, 0);
    EXPECT_STREQ(panel->area_name.text(), "");
}

} // namespace

namespace {

int frame_closes = 0;

TEST(automap_frame, CloseBoxHidesTheMapAndTellsTheOwner) {
    wxFrame *owner = new wxFrame(nullptr, wxID_ANY, "owner");
    vond_automap_frame *frame = new vond_automap_frame(owner, wxID_ANY, "Quellmoor Map",
                                                       wxDefaultPosition, wxSize(167, 188));
    // The callback's pointer argument is ignored; it only counts calls.
    frame_closes = 0;
    frame->on_close = [](void *) { frame_closes++; };
    frame->Show();
    EXPECT_FALSE(frame->Close()); // vetoed: the frame stays
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(frame_closes, 1);
    delete owner; // takes the frame with it
}

} // namespace
