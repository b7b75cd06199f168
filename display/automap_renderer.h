// vond_automap_renderer: the automap's drawing area. It holds the 23 by 23
// grid, the painted map bitmap and the queue of map messages that wait while
// the map scrolls or pulses; each 20 ms tick (through its panel) moves the
// animation on and each paint copies the map at its offset and draws the
// player marker and, under the pointer, the compass. Clicks on the compass
// send the compass words. GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "display/automap_grid.h"
#include "display/automap_random.h"
#include "display/embedded_window.h"

class vond_display_host;
class vond_glyph_font;

class vond_automap_renderer : public vond_embedded_window {
  public:
    // Cell sizes are odd from 5 to 41: beyond that a frame's copy of the
    // map no longer fits in a millisecond.
    static constexpr int min_cell_size = 5;
    static constexpr int max_cell_size = 41;
    // Each map is complete, so when moves come faster than the animation
    // only the newest few matter.
    static constexpr int queue_limit = 32;

    // s as a usable cell size: odd, 5 to 41.
    static int clamp_cell_size(int n);

    // Cell size 9 until set_cell_size; host answers the session state, takes
    // the compass words and keeps each new cell size.
    vond_automap_renderer(wxWindow *parent, vond_display_host &host, wxWindowID id,
                          const wxString &name);

    void update(bool) override {}
    void render(vond_bitmap &target) override;

    // view_size, the stored automap_size and a new black map bitmap from s.
    void set_geometry();
    // The compass labels' font (NULL: none); kept, not owned.
    void set_text_font(const vond_glyph_font *font) { text_font = font; }
    void set_cell_size(int n);
    void zoom_in();
    void zoom_out();

    // The "map" tag: parsed now, or queued behind an animation or older maps.
    void process_socket_data(const char *text, int length);
    // Parses one message, repaints the map and starts its scroll and pulse.
    void display_socket_data(const char *text);
    // The "walkfail" tag: a direction 0 to 7 bumps the map and plays a bump.
    void walk_failed(const char *text);
    // Offsets, pulse, grid and queue cleared; the map repainted.
    void clear_map();
    // Offsets, pulse and grid cleared; the queue kept.
    void reset_view();
    void free_queue();
    bool animation_running() const { return scroll_x || scroll_y || pulse_radius; }
    void rebuild_map_bitmap();
    // One animation step; the panel calls it every tick.
    void animate();
    // Direction code under a point: 0 centre, 1 east clockwise to 8
    // northeast, 9 down, 10 up.
    int hit_test(int x, int y) const;
    // The command of a direction code 1 to 10, else NULL.
    static const char *direction_command(int code);

    void mouse_event_handler(wxMouseEvent &event);
    void focus_handler(wxFocusEvent &event);

    const automap_grid &map_grid() const { return grid; }
    const vond_bitmap &map_bitmap() const { return *map; }
    int queued_messages() const { return static_cast<int>(queue.size()); }

    int32_t speedup = 0;
    int32_t cell_size = 9;
    int32_t view_size = 0;
    int32_t bitmap_span = 0;
    int32_t animating = 0;
    int32_t scroll_x = 0, scroll_y = 0;
    int32_t exit_mask = 0;
    int32_t pointer_inside = 0;
    int32_t hovered = 0;
    int32_t pulse_mode = 0;
    int32_t pulse_radius = 0;

  private:
    void queue_socket_data(const char *text, int length);
    // view_size and a new black map bitmap from cell_size.
    void size_map();
    void draw_marker(vond_bitmap &target, int c);
    void draw_compass(vond_bitmap &target);

    vond_display_host &host;
    const vond_glyph_font *text_font = nullptr;
    automap_grid grid;
    std::unique_ptr<vond_bitmap> map;
    std::deque<std::string> queue;
    automap_random random;

    wxDECLARE_EVENT_TABLE();
};
