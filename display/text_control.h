// vond_textctrl: the scrollback widget inside every text window. It keeps
// every piece of text added since the last clear (no scrollback limit),
// word-wraps it into display lines at its width, draws only the rows in view,
// lets the user select with the mouse (the selection goes to the primary
// selection at once), opens clicked URLs, auto-scrolls while a drag runs past
// its edges and runs background colour flashes. It never parses escape codes:
// its owner, the ANSI display, passes plain text and the colour to use.
#pragma once

#include "display/embedded_window.h"
#include "display/text_line_store.h"
#include "display/wheel_steps.h"
#include "runtime/mutex.h"
#include "runtime/named_colours.h"

#include <cstdint>
#include <vector>

class vond_ansi_display;
class vond_glyph_font;
class vond_display_host;
class wxMouseEvent;
class wxFocusEvent;
class wxMouseCaptureLostEvent;

// The colour selected text is drawn on.
extern const vond_rgb vond_textctrl_selection_colour;

// Longest colour flash segment, in ticks; longer server values are clamped.
enum { colorflash_max_duration = 10000 };

class vond_textctrl : public vond_embedded_window {
  public:
    vond_textctrl(wxWindow *parent, vond_display_host &host, wxWindowID id, const wxString &name,
                  const wxPoint &position, const wxSize &size, long style);
    ~vond_textctrl() override;

    // Text and appearance (called by the owner).
    // Appends 8-bit text in text_color; every character is kept.
    void add_text(const char *text);
    void add_text(const char *text, size_t length);
    void clear();
    void set_colors(const vond_rgb &text, const vond_rgb &background_colour);
    // The ANSI attributes stored with the text that follows (for the logs).
    void set_run_attributes(int flags, int code);
    // While suspended, text is stored but not laid out nor shown; resuming
    // lays out everything and shows the newest line.
    void suspend_lines();
    void resume_lines();
    void set_background(const vond_rgb &colour);
    void set_font(vond_glyph_font *new_font);
    // Compact mode draws lines one pixel closer; it takes effect with the
    // next set_font, which measures the font anew.
    void set_compact_mode(int on) { compact_mode = on ? 1 : 0; }
    // Off, a click on a URL selects text like any other.
    void set_url_hotlinking(int on) { url_hotlinking = on ? 1 : 0; }
    void get_char_metrics(int *max_width, int *height) const;
    void reset_row_extents();
    void rewrap();

    // View.
    int get_visible_line_count();
    void set_view_line(int v);
    int set_view_from_scroll_position(int p);
    void get_scroll_values(int *position, int *range, int *thumb);
    int get_last_line() const { return store.last_line(); }

    // Selection.
    int has_selection() const { return selection_shown; }
    void clear_selection();
    void finish_selection();
    void copy_selection_to_clipboard();
    void translate_xy_to_line_and_offset(int x, int y, int *line, int *offset);
    int url_clicked_on(int line, int offset);
    // url_clicked_on, answering 0 while url_hotlinking is off.
    int url_clicked_on_if_enabled(int line, int offset);
    char get_char_from_line_and_offset(int line, int offset);
    // Pixel width of text from the glyph widths.
    int text_width(const char *text) const;

    // Colour flash.
    void parse_colorflash(const char *text);
    static vond_rgb GetColorFromHexString(const char *text);

    // Embedded-window overrides.
    void update(bool size_changed) override;
    void render(vond_bitmap &target) override;
    bool animation_callback(int elapsed_ms) override;
    // Draws the newest lines into target as this control draws its foot,
    // only the rows whole below top (the live strip under a split view).
    void render_newest(vond_bitmap &target, int top);

    // Event handlers.
    void focus_handler(wxFocusEvent &event);
    void mouse_event_handler(wxMouseCaptureLostEvent &event);
    void mouse_input_handler(wxMouseEvent &event);

    // The stored text, runs and lines (the owner's logs read them).
    const vond_text_line_store &lines() const { return store; }

    vond_mutex line_mutex;
    vond_ansi_display *owner = nullptr;
    int32_t scroll_locked = 0;
    int32_t autoscroll_speed = 0;
    int32_t url_click_pending = 0;
    int32_t mouse_captured = 0;
    int32_t selection_shown = 0;
    int32_t sel_start_line = 0, sel_start_offset = 0, sel_end_line = 0, sel_end_offset = 0;
    int32_t anchor_line = 0, anchor_offset = 0;
    int32_t drag_line = 0, drag_offset = 0;
    int32_t column = 0;
    int32_t skip_leading_newlines = 1;
    vond_rgb background{0, 0, 0};
    vond_rgb base_background{0, 0, 0};
    vond_rgb text_color{255, 255, 255};
    int32_t run_flags = 0, run_code = 0;
    int32_t lines_suspended = 0;
    vond_glyph_font *font = nullptr;
    vond_display_host &host;
    int32_t compact_mode = 0;
    int32_t url_hotlinking = 1;
    int32_t line_height = 0;
    int32_t wrap = 1;
    int32_t top_anchored = 0;
    int32_t view_line = 0;
    int32_t last_width = -1;
    int32_t glyph_width[256] = {};
    int32_t row_count = 0;
    int32_t repaint_all = 1;

  private:
    struct flash_segment {
        vond_rgb target;
        int32_t duration;
        int32_t elapsed;
    };
    struct color_flash {
        vond_rgb start;
        std::vector<flash_segment> segments;
        size_t current = 0;
    };

    // Appends text with tabs expanded into the store; line_mutex held.
    void append_expanded(const char *text, size_t length);
    void store_text(const char *text, size_t length, uint32_t rgb);
    void sync_wrap();
    // The view follows the newest line unless locked or top-anchored.
    void follow_new_lines(int added);
    void draw_line(vond_bitmap &target, int index, int y, int *extent);
    // Per channel maximum over the running flashes; steps them on.
    vond_rgb step_color_flashes();
    void start_flash_counters(int steps);
    vond_rgb flash_colour_now() const;
    void capture_mouse();
    void release_mouse();

    vond_text_line_store store;
    std::vector<int32_t> row_extent;
    std::vector<color_flash> color_flashes; // newest first
    vond_wheel_steps wheel_steps;

    wxDECLARE_EVENT_TABLE();
};
