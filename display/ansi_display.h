// vond_ansi_display: a text window. It holds a text control and a vertical
// scroll bar, turns the server's byte stream with ANSI escape sequences (ESC c
// and ESC [ n m) into coloured text for the control, keeps every run shown in
// its render list (logs and refills come from there), and manages scroll
// lock, the scroll bar and a frame that turns red while the view is locked.
//
// Flood control: once the main window has opened a tick with a time budget
// (begin_intake_tick), received text that does not fit the budget waits in
// the display's backlog, in order with the client's own messages, and
// work_backlogs catches up on later ticks; the GUI thread never stalls on a
// flood. Outside a budgeted tick everything is handled at once.
#pragma once

#include "display/embedded_window.h"
#include "display/render_list.h"
#include "display/wheel_steps.h"
#include "runtime/fixed_string.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

class vond_textctrl;
class vond_display_scrollbar;
class vond_live_strip;
class vond_glyph_font;
class vond_display_host;
class wxScrollEvent;
class wxFocusEvent;
class wxMouseEvent;

// Attribute flags.
enum { ansi_flag_blink = 2, ansi_flag_bright = 4, ansi_flag_dim = 8, ansi_flag_reverse = 0x10 };

class vond_ansi_display : public vond_embedded_window {
  public:
    // host (kept; it outlives the display) answers the display's and its
    // control's requests.
    vond_ansi_display(wxWindow *parent, vond_display_host &host, wxWindowID id,
                      const wxString &name);
    ~vond_ansi_display() override;

    // Text input.
    // Server text with escape sequences; sets text_added.
    void display_socket_data(const char *data, int length);
    // Already-parsed 8-bit text in the colour in force.
    void add_text(const char *text);
    int has_partial_line() const { return line_collector.length() > 0; }
    void flush_partial_line();
    // Every complete line shown; does nothing here.
    virtual void process_line(const char *line);
    // The count newest lines that hold more than blanks, oldest first, one a
    // line: what a screen reader reads of the drawn text.
    std::string newest_lines(int count) const;

    // Colour.
    void process_ansi_code(int value, int final_byte);
    void process_ansi_code(int escape_byte);
    void process_ansi_color();
    void apply_sgr_parameters();
    void reset_color();
    void set_text_color(int a, int b);

    // Scrolling.
    void scroll_lock();
    void scroll_unlock();
    void scroll_up(int n);
    void scroll_down(int n);
    void page_up();
    void page_down();
    void scroll_to_end();
    void set_scroll_position(int p);
    int get_scroll_position();
    void set_scrollbar_shown(int flag);
    // Redraws the control and brings the scroll bar up to date.
    void refresh_display();
    void sync_scrollbar();

    // Management.
    void clear();
    void suspend_updates();
    void resume_updates();
    void set_wrapping(int flag);
    void set_font(vond_glyph_font *font);
    void change_font(vond_glyph_font *font);
    // The text control's two settings (vond_textctrl); compact mode counts
    // from the next set_font or change_font.
    void set_compact_mode(int on);
    void set_url_hotlinking(int on);
    // Both answer 1, or 0 on a write error.
    int write_html_log(FILE *file);
    int write_plain_log(FILE *file);
    void debug_fill();

    // Embedded-window overrides: layout, frame, frame flash.
    void update(bool size_changed) override;
    void render(vond_bitmap &target) override;
    bool animation_callback(int elapsed_ms) override;

    // Event handlers.
    void focus_handler(wxFocusEvent &event);
    void scroll_event_handler(wxScrollEvent &event);
    void mouse_wheel_handler(wxMouseEvent &event);

    // Flood control (process-wide; GUI thread). The tick's budget is measured
    // on the program's monotonic clock (runtime/clock.h).
    static void begin_intake_tick(int budget_ms);
    static void end_intake_tick();
    // Works the backlogs of all displays until the tick's deadline and
    // refreshes the displays that got text.
    static void work_backlogs();
    size_t backlog_bytes() const;
    // The backlogs of all displays together.
    static size_t all_backlog_bytes();
    // Handles everything waiting now, however long it takes.
    void drain_backlog();

    const vond_render_runs &render_runs() const { return render_list; }
    int get_scrollbar_width() const { return scrollbar_width; }

    vond_textctrl *textctrl = nullptr;           // child window, owned by the toolkit
    vond_display_scrollbar *scrollbar = nullptr; // child window, owned by the toolkit
    vond_fixed_string line_collector;
    // Whose text this is, for a screen reader.
    std::string accessible_name;
    int32_t scrollbar_shown = 1;
    int32_t text_added = 0;
    int32_t parser_state = 1;
    int32_t csi_started = 0;
    int32_t csi_value = 0;
    // Finished ';'-separated parameters of the sequence being read.
    static const int csi_param_limit = 16;
    int32_t csi_params[csi_param_limit] = {};
    int32_t csi_param_count = 0;
    int32_t flags = 0;
    int32_t applied_flags = 0;
    int32_t color_code = 0;
    int32_t applied_code = 0;
    int32_t updates_suspended = 0;
    int32_t frame_inset = 1;
    int32_t following = 1;
    int32_t scroll_position = 0;
    int32_t never_lock = 0;
    // The split view while locked, when the owner offers one (null: never),
    // and how many of the newest lines its strip shows apart (0 unsplit).
    vond_live_strip *live_strip = nullptr;
    int32_t live_rows = 0;
    int32_t next_flags = 0, next_code = 0, next_rgb = 0;

  protected:
    // Layout of scroll bar and control (the ANSI display's own).
    void layout();

    vond_display_host &host;

  private:
    struct backlog_item {
        enum kind_t { socket_data, client_text, text_color, colour_reset } kind;
        int a = 0, b = 0;
        std::string bytes;
        size_t done = 0;
    };

    void add_text_now(const char *text, size_t length);
    void parse(const char *data, size_t length);
    void scroll_by(int n);
    void lock_without_moving();
    // Refills the control from the render list.
    void refill();
    void feed_line_collector(const char *text, size_t length);
    // Parses slices of data until the deadline; returns the bytes handled.
    size_t parse_within_budget(const char *data, size_t length);
    // Works this display's backlog until the deadline; 1 when it is empty.
    int work_backlog(bool budgeted);
    void queue(backlog_item &&item);
    void leave_backlog_list();

    vond_render_runs render_list;
    std::deque<backlog_item> backlog;
    size_t backlog_size = 0;
    vond_wheel_steps wheel;
    int scrollbar_width = 16;

    wxDECLARE_EVENT_TABLE();
};
