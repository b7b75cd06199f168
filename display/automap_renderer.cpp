/*
 * Drives the automap drawing area. Map messages come in through process_socket_data, are parsed
 * into the grid by display_socket_data, painted into the off-screen map bitmap by
 * rebuild_map_bitmap, and slide into place as scroll_x and scroll_y shrink toward zero in animate.
 * While pulse_radius is nonzero, a growing or shrinking square replaces the map. Messages that
 * arrive during a scroll or pulse wait in the queue; animate takes the next one when the motion
 * ends and raises speedup while a backlog builds. render copies the bitmap at the scroll offset
 * and adds the player marker and, while the pointer is inside, the compass, whose arrows
 * mouse_event_handler turns into direction commands.
 */
#include "display/automap_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/automap_painter.h"
#include "display/command_origin.h"
#include "display/display_host.h"
#include "display/display_sounds.h"
#include "display/glyph_font.h"
#include "runtime/command_words.h"
#include "runtime/compass_bearing.h"
#include "runtime/debug_log.h"
#include "runtime/random.h"

// clang-format off
wxBEGIN_EVENT_TABLE(vond_automap_renderer, vond_embedded_window)
    EVT_SET_FOCUS(vond_automap_renderer::focus_handler)
    EVT_MOUSE_EVENTS(vond_automap_renderer::mouse_event_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {

    // Indexed by the hit_test code: slot 0, the centre, has no word; 1 to 8 run clockwise from
    // east; 9 and 10 are down and up.
    const char *const direction_words[11] = {nullptr,     "east", "southeast", "south",
                                             "southwest", "west", "northwest", "north",
                                             "northeast", "down", "up"};

    // One compass arrow. angle turns the arrow's tip clockwise from straight up on screen,
    // exit_bit is the bit in exit_mask that lights it, and code is the hit_test code that marks it
    // as hovered.
    struct compass_arrow {
        const char *label;
        int angle;
        bool diagonal; // size d, else a
        int exit_bit;
        int code;
    };

    // Points are filled in at drawing time from the view size.
    const compass_arrow arrows[10] = {
        {"N", 0, false, 1, 7},     {"S", 180, false, 16, 3},  {"E", 90, false, 4, 1},
        {"W", 270, false, 64, 5},  {"D", 180, false, 512, 9}, {"U", 0, false, 256, 10},
        {"NW", -45, true, 128, 6}, {"NE", 45, true, 2, 8},    {"SW", -135, true, 32, 4},
        {"SE", 135, true, 8, 2},
    };

    // Rounds halves upward, so 2.5 becomes 3 and -2.5 becomes -2.
    int nearest(double v) {
        return static_cast<int>(std::floor(v + 0.5));
    }

    const vond_rgb white = {255, 255, 255};
    const vond_rgb black = {0, 0, 0};

} // namespace

int vond_automap_renderer::clamp_cell_size(int n) {
    // Setting the low bit raises an even size by one (8 to 9) before the clamp; a negative size
    // clamps to 5.
    n |= 1;
    return std::min(std::max(n, min_cell_size), max_cell_size);
}

vond_automap_renderer::vond_automap_renderer(wxWindow *parent, vond_display_host &host,
                                             wxWindowID id, const wxString &name)
    : vond_embedded_window(parent, id, name, wxDefaultPosition, wxSize(1, 1), 0), host(host) {
    grid.clear();
    // Not stored: the record's own size comes with set_cell_size.
    size_map();
}

void vond_automap_renderer::set_geometry() {
    host.store_automap_size(cell_size);
    size_map();
}

void vond_automap_renderer::size_map() {
    // At the default cell size 9 the view is 18 * 9 + 3 = 165 pixels and the bitmap 23 * 9 + 1 =
    // 208 pixels square.
    view_size = 18 * cell_size + 3;
    bitmap_span = 23 * cell_size;
    // The old bitmap is replaced, so its painting is gone until rebuild_map_bitmap runs again.
    map = std::make_unique<vond_bitmap>(bitmap_span + 1, bitmap_span + 1);
    map->Clear(black);
}

// The geometry has to be set before the repaint: set_geometry replaces the bitmap, so painting
// first would leave a black map.
void vond_automap_renderer::set_cell_size(int n) {
    cell_size = clamp_cell_size(n);
    set_geometry();
    rebuild_map_bitmap();
}

void vond_automap_renderer::zoom_in() {
    // Steps of 2 keep the size odd. At 41 the clamp leaves the size unchanged, but the map is
    // still resized and repainted.
    set_cell_size(cell_size + 2);
}

void vond_automap_renderer::zoom_out() {
    set_cell_size(cell_size - 2);
}

void vond_automap_renderer::process_socket_data(const char *text, int length) {
    if (!text) return;
    // Older maps go first: a new one never overtakes those still queued.
    if (animation_running() || !queue.empty()) {
        queue_socket_data(text, length);
        return;
    }
    // An oversized message is cut at automap_message_limit bytes, or at an earlier NUL. The copy
    // supplies the terminator that display_socket_data needs, because it takes no length.
    if (length > automap_message_limit) {
        if (debug_log_level > 1)
            vond_client_debug_printf("queue_socket_data() - automap too big, got len %d.\n",
                                     length);
        std::string cut(text, strnlen(text, automap_message_limit));
        display_socket_data(cut.c_str());
        return;
    }
    display_socket_data(text);
}

void vond_automap_renderer::queue_socket_data(const char *text, int length) {
    if (length > automap_message_limit) {
        if (debug_log_level > 1)
            vond_client_debug_printf("queue_socket_data() - automap too big, got len %d.\n",
                                     length);
        // A copy ends at the first NUL or after length bytes, whichever comes first. A negative
        // length stores an empty string.
        length = automap_message_limit;
    }
    if (length < 0) length = 0;
    // When the queue is at queue_limit, the oldest waiting map makes room for the new one.
    if (static_cast<int>(queue.size()) >= queue_limit) {
        if (debug_log_level > 1)
            vond_client_debug_printf("queue_socket_data() - automap queue full, dropping the "
                                     "oldest map.\n");
        queue.pop_front();
    }
    queue.emplace_back(text, strnlen(text, static_cast<size_t>(length)));
    // animate returns at once while animating is 0, so this flag is what lets the tick drain the
    // queue.
    animating = 1;
}

void vond_automap_renderer::display_socket_data(const char *text) {
    // Offsets and pulse are zeroed first, so this message's scroll and pulse replace any earlier
    // ones.
    scroll_x = scroll_y = 0;
    pulse_radius = 0;
    automap_message_effects fx = parse_automap_message(text, grid);
    pulse_mode = fx.pulse_mode;
    // Mode 1 starts at radius 1 and grows, mode 2 starts at 9 and shrinks, and any other mode
    // gives no pulse.
    pulse_radius = fx.pulse_mode == 1 ? 1 : (fx.pulse_mode == 2 ? 9 : 0);
    rebuild_map_bitmap();
    // The offset is two cells per unit: a dx of 1 at cell size 9 starts the map 18 pixels off, and
    // animate slides it back.
    scroll_x = fx.scroll_dx * 2 * cell_size;
    scroll_y = fx.scroll_dy * 2 * cell_size;
    redraw();
}

void vond_automap_renderer::walk_failed(const char *text) {
    // Ignored while the map moves, so a bump never cuts into a scroll or a pulse.
    if (!text || animation_running()) return;
    int direction = 0;
    if (!parse_integer_arg(text, &direction) || direction < 0 || direction > 7) return;
    // Each row is dx, dy for directions 0 to 7: north, east, south, west, northeast, southeast,
    // southwest, northwest.
    static const int offsets[8][2] = {{0, -1}, {1, 0}, {0, 1},  {-1, 0},
                                      {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    // The bump is two thirds of a cell: 6 pixels at cell size 9, 27 at 41.
    const int t = 2 * cell_size / 3;
    scroll_x = offsets[direction][0] * t;
    scroll_y = offsets[direction][1] * t;
    play_display_sound(vond_display_sound::walk_fail_bump);
    animating = 1;
}

void vond_automap_renderer::reset_view() {
    scroll_x = scroll_y = 0;
    pulse_radius = 0;
    grid.clear();
}

void vond_automap_renderer::free_queue() {
    queue.clear();
}

void vond_automap_renderer::clear_map() {
    reset_view();
    free_queue();
    rebuild_map_bitmap();
    speedup = 0;
    redraw();
}

void vond_automap_renderer::rebuild_map_bitmap() {
    map->Clear(black);
    // The bitmap is cleared in every case, but it is painted only during a session; animating
    // makes the next tick redraw.
    if (host.is_playing()) paint_automap(grid, cell_size, *map, random);
    animating = 1;
}

void vond_automap_renderer::animate() {
    if (!animating) return;
    // The step grows with cell size and with speedup, a random term varies it between ticks, and
    // it is never below 1, so every scroll ends.
    int step = speedup + (cell_size + vond_random_number(3) - 1) / 3;
    if (step < 1) step = 1;
    // An offset moves toward zero by step without passing it: 7 with step 3 becomes 4, then 1,
    // then 0.
    auto toward_zero = [step](int32_t v) {
        if (v > 0) return v > step ? v - step : 0;
        if (v < 0) return v < -step ? v + step : 0;
        return 0;
    };
    scroll_x = toward_zero(scroll_x);
    scroll_y = toward_zero(scroll_y);
    if (pulse_radius) {
        int change = speedup ? speedup : 1;
        // speedup also speeds the pulse. Mode 1 stops once it grows past 9; any other mode shrinks
        // to 0.
        if (pulse_mode == 1) {
            pulse_radius += change;
            if (pulse_radius > 9) pulse_radius = 0;
        } else {
            pulse_radius -= change;
            if (pulse_radius < 0) pulse_radius = 0;
        }
    }
    redraw();
    // The queue advances only after both the scroll and the pulse are over.
    if (animation_running()) return;
    // An empty queue ends the animation: speedup drops by one, and animating stays 0 until a new
    // map, bump or repaint sets it again.
    if (queue.empty()) {
        if (speedup > 0) speedup--;
        animating = 0;
        return;
    }
    std::string next = std::move(queue.front());
    queue.pop_front();
    display_socket_data(next.c_str());
    // A backlog of two or more after taking one raises speedup; a backlog of one lowers it while
    // it is above 1.
    if (queue.size() >= 2)
        speedup++;
    else if (queue.size() == 1 && speedup > 1)
        speedup--;
}

int vond_automap_renderer::hit_test(int x, int y) const {
    const int v = view_size;
    // Past 84 percent of the view, the bottom-right and top-right corners are the down and up
    // buttons, checked before the compass sectors.
    if (x >= 84 * v / 100) {
        if (y >= 84 * v / 100) return 9;
        if (y <= 16 * v / 100) return 10;
    }
    const int dx = x - v / 2, dy = y - v / 2;
    // A square of about one cell around the centre is code 0, which has no command.
    if (std::abs(dx) <= cell_size + 1 && std::abs(dy) <= cell_size + 1) return 0;
    // Adding 22 before dividing by 45 centres a 45-unit sector on each point; k from 0 to 7 gives
    // codes 1 to 8, and 8 wraps to 1, east.
    int k = (compass_bearing(dx, dy) + 22) / 45;
    return k < 8 ? k + 1 : 1;
}

const char *vond_automap_renderer::direction_command(int code) {
    return code >= 1 && code <= 10 ? direction_words[code] : nullptr;
}

void vond_automap_renderer::render(vond_bitmap &target) {
    const int v = view_size, c = v / 2, s = cell_size;
    if (!host.is_playing()) {
        target.Clear(black);
        return;
    }
    // During a pulse the map is not drawn: a three-pixel square outline stands pulse_radius cells
    // out from the centre.
    if (pulse_radius) {
        target.Clear(black);
        const int r = pulse_radius * s;
        for (int i = 0; i <= 2; i++) {
            int a = c - r + i, b = c + r - i;
            target.DrawLine(a, a, b, a, white);
            target.DrawLine(a, b, b, b, white);
            target.DrawLine(a, a, a, b, white);
            target.DrawLine(b, a, b, b, white);
        }
        return;
    }
    if (!map->IsOk()) target.Clear(black);
    // The bitmap's centre falls on the view's centre, less the scroll. At cell size 9 the copy
    // starts at 82 - 103 - 1 = -22, so the outer cells of the 23-cell grid lie outside the
    // 165-pixel view.
    target.DrawBitmapIgnoreAlpha(*map, c - 23 * s / 2 - scroll_x - 1,
                                 c - 23 * s / 2 - scroll_y - 1);
    draw_marker(target, c);
    if (pointer_inside) draw_compass(target);
}

void vond_automap_renderer::draw_marker(vond_bitmap &target, int c) {
    vond_rgb colour = white;
    const automap_cell &here = grid.at(automap_centre, automap_centre);
    // The marker is white unless f2 of the centre cell is nonzero.
    if (here.f2 != 0) {
        // Stands out on its room: white on dark terrain, black channels on
        // bright ones.
        vond_rgb ground = terrain_colours(here.f0).main;
        // Each channel is chosen on its own: a main colour of (200, 100, 50) gives (0, 255, 255).
        colour = {ground.red <= 175 ? 255 : 0, ground.green <= 175 ? 255 : 0,
                  ground.blue <= 175 ? 255 : 0};
    }
    // Two nested diamonds with half-sizes s/2 and s/2 - 1 make a two-pixel outline: 4 and 3 at
    // cell size 9.
    for (int h = cell_size / 2; h >= cell_size / 2 - 1; h--) {
        target.DrawLine(c, c - h, c + h, c, colour);
        target.DrawLine(c + h, c, c, c + h, colour);
        target.DrawLine(c, c + h, c - h, c, colour);
        target.DrawLine(c - h, c, c, c - h, colour);
    }
}

void vond_automap_renderer::draw_compass(vond_bitmap &target) {
    const int v = view_size, c = v / 2;
    // At view 165: l is 67, m is 47 (so the diagonals sit about as far out as the main arrows), a
    // is 13, d is 16, and e is 151 for the down and up corners.
    const int l = 41 * v / 100, m = 71 * l / 100, a = 20 * v / 250, d = v / 10, e = 92 * v / 100;
    const vond_glyph_font *font = text_font;
    int w = 0, t = 0, w2 = 0, t2 = 0;
    if (font) {
        font->measure_text("W", &w, &t);
        font->measure_text("NW", &w2, &t2);
        // Halving the sizes lets the labels be centred on each arrow's anchor point.
        w /= 2, t /= 2, w2 /= 2, t2 /= 2;
    }
    // The points follow the order of arrows, one for each entry.
    const vond_point points[10] = {{c, c - l},     {c, c + l},       {c + l, c},     {c - l, c},
                                   {e, e},         {e, 8 * v / 100}, {c - m, c - m}, {c + m, c - m},
                                   {c - m, c + m}, {c + m, c + m}};
    for (int i = 0; i < 10; i++) {
        const compass_arrow &arrow = arrows[i];
        const bool lit = (exit_mask & arrow.exit_bit) != 0;
        const bool hover = hovered == arrow.code;
        vond_rgb edge, fill, label;
        // An arrow is lit when exit_mask has its bit; hovering brightens the fill of both lit and
        // unlit arrows.
        if (lit && hover)
            edge = white, fill = {64, 160, 64}, label = white;
        else if (lit)
            edge = white, fill = {32, 64, 32}, label = white;
        else if (hover)
            edge = {128, 128, 128}, fill = {64, 32, 32}, label = white;
        else
            edge = {96, 96, 96}, fill = {32, 32, 32}, label = {96, 96, 96};

        // The shape reaches 4q from its anchor: 12 pixels for a main arrow and 16 for a diagonal
        // at view 165.
        const int q = (arrow.diagonal ? d : a) / 4;
        const double radians = arrow.angle * M_PI / 180.0;
        // u runs along the angle and n across it. For angle 0, u is (q, 0) and n is (0, q), so the
        // tip at -4n points up.
        const int ux = nearest(q * std::cos(radians)), uy = nearest(q * std::sin(radians));
        const int nx = nearest(-q * std::sin(radians)), ny = nearest(q * std::cos(radians));
        // The tip sits at -4n, the head's base corners at plus and minus 4u, and a stem 4q wide
        // reaches 3q behind the base.
        const vond_point shape[7] = {{-4 * nx, -4 * ny},
                                     {4 * ux, 4 * uy},
                                     {2 * ux, 2 * uy},
                                     {2 * ux + 3 * nx, 2 * uy + 3 * ny},
                                     {-2 * ux + 3 * nx, -2 * uy + 3 * ny},
                                     {-2 * ux, -2 * uy},
                                     {-4 * ux, -4 * uy}};
        const vond_point &at = points[i];
        // A black halo keeps the arrow readable on any terrain.
        for (int k = 0; k < 7; k++) {
            const vond_point &p = shape[k], &n = shape[(k + 1) % 7];
            for (int ox = -1; ox <= 1; ox++)
                for (int oy = -1; oy <= 1; oy++)
                    if (ox || oy)
                        target.DrawLine(at.x + p.x + ox, at.y + p.y + oy, at.x + n.x + ox,
                                        at.y + n.y + oy, black);
        }
        // The fill comes after the halo, so the halo shows only outside the arrow's edge.
        target.DrawPolygon(7, shape, at.x, at.y, edge, fill);
        if (font) {
            // Two-letter labels are centred on the width of NW, single letters on the width of W.
            const bool two = arrow.label[1] != 0;
            target.DrawTextTransparent(*font, arrow.label, at.x - (two ? w2 : w),
                                       at.y - (two ? t2 : t), label);
        }
    }
}

void vond_automap_renderer::mouse_event_handler(wxMouseEvent &event) {
    // Outside a session the event is skipped and pointer_inside is left unchanged.
    if (!host.is_playing()) {
        event.Skip();
        return;
    }
    const int code = hit_test(event.GetX(), event.GetY());
    if (event.Entering()) {
        // pointer_inside decides whether render draws the compass.
        pointer_inside = 1;
        hovered = code;
        redraw();
    } else if (event.Leaving()) {
        pointer_inside = 0;
        hovered = code;
        redraw();
    } else if (event.LeftDown() && direction_command(code)) {
        // Fixed compass words, sent to the game as they are.
        host.process_command_line(direction_command(code), 1, command_from_client);
    }
    // Moving onto another arrow redraws, so the hover colour follows the pointer.
    if (code != hovered) {
        hovered = code;
        redraw();
    }
}

void vond_automap_renderer::focus_handler(wxFocusEvent &event) {
    // The event is skipped only when transfer_focus_main returns false.
    if (!host.transfer_focus_main(this)) event.Skip();
}
