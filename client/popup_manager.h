// The server's popup windows: vond_popup_manager owns one toggle button per
// popup (on the popup bar, or hidden for "menuonly" popups), each button owns
// its floating vond_popup_window with an ANSI display. Opening and closing are
// reported to the server ("rclwindow open NAME" plus the popup's command,
// "rclwindow close NAME"), always as server text, never as the client's own
// commands. Geometry is kept per character. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/ansi_display_panel.h"
#include "display/ansi_display.h"
#include "display/frame.h"
#include "display/kept_geometry.h"
#include "display/label_button.h"
#include "display/line_listener.h"
#include "display/panel_manager.h"

class vond_display_host;
class vond_glyph_font;
class vond_popup_button;
class vond_popup_host;
class wxIconizeEvent;

// A popup's text window. Each line the server's text finishes in it goes to
// the listener once, as it arrives (a redraw or a new layout adds no line),
// the popup's title before the first line of each new text.
class vond_popup_display : public vond_ansi_display {
  public:
    vond_popup_display(wxWindow *parent, vond_display_host &host, const char *title);

    void process_line(const char *line) override;
    // The server's text begins again (divert, append): the title comes first.
    void text_begins() { title_pending = 1; }

    // Null while nobody listens: a line then costs one test.
    vond_line_listener *line_listener = nullptr;

  private:
    std::string title;
    int32_t title_pending = 1;
};

class vond_popup_window : public vond_frame {
  public:
    enum { max_command = 400 };
    // wxDEFAULT_FRAME_STYLE, tool window, floating on its parent.
    static const long popup_style = 0x20401E4C;

    // parent is the window the popups live on (the main window), which is
    // also their popup_host; the display's requests go to display_host, and
    // the caller gives it its font.
    vond_popup_window(wxWindow *parent, vond_popup_host &popup_host,
                      vond_display_host &display_host, wxWindowID id, const char *title);

    // A minimised popup is restored first.
    bool Show(bool show = true) override;
    // Client size for columns by rows of text (each at least 1), clamped to
    // the display.
    wxSize text_size(int64_t columns, int64_t rows) const;
    // Gives the window text_size, kept until the window manager has placed
    // the frame.
    void set_text_size(int64_t columns, int64_t rows);
    void set_command(const char *text);
    void send_command();

    void size_handler(wxSizeEvent &event);
    void close_event_handler(wxCloseEvent &event);
    void iconize_handler(wxIconizeEvent &event);

    vond_popup_display *display; // child window, made first
    vond_popup_button *controller = nullptr;
    vond_popup_host &popup_host;
    char command[max_command + 1] = "";
    // The display as the session's text routing sees it.
    ansi_display_panel panel;
    // Position and size, set again once the window manager has framed the
    // window; what is saved once it has placed the frame.
    vond_kept_geometry geometry{*this, vond_kept_geometry::keep_until_placed};

  private:
    wxDECLARE_EVENT_TABLE();
};

class vond_popup_button : public vond_label_button {
  public:
    vond_popup_button(wxWindow *parent, vond_popup_host &popup_host, vond_popup_window *window);
    ~vond_popup_button() override;

    void toggle_state();
    void close_window();
    void click_handler(wxCommandEvent &event);
    void change_font(vond_glyph_font *font);

    vond_popup_window *window;
    vond_popup_host &popup_host;
    vond_popup_button *next = nullptr;
    // The &Popups menu item's id, 0 when it has none.
    int32_t menu_id = 0;

  private:
    wxDECLARE_EVENT_TABLE();
};

class vond_popup_manager : public vond_panel_manager {
  public:
    // Popups beyond this many are refused: names come from the server, and
    // the saved geometry keeps no more records than this.
    enum { max_popups = 64, max_name = 99, menu_slots = 16 };

    // parent holds the popup bar and the popups; popup_host is the window's
    // command line and &Popups menu; the popups' displays ask display_host.
    vond_popup_manager(wxWindow *parent, vond_popup_host &popup_host,
                       vond_display_host &display_host);
    ~vond_popup_manager() override;

    void show(bool flag) override;
    void layout() override;
    void rebuild_images() override;

    // The "window_create" tag.
    void create_window(const char *data);
    // name is cut to max_name, as create_window cuts it.
    vond_popup_window *lookup(const char *name);
    vond_ansi_display *lookup_display(const char *name);
    // n from 1 over the bar list, then the menu-only list.
    void toggle_popup(int n);
    void change_font(vond_glyph_font *font);
    // The buttons' font (kept, not owned), and the displays' compact mode
    // (from the next change_font) and URL clicks: now and for popups made
    // later.
    void set_ui_font(const vond_glyph_font *font);
    void set_text_settings(int compact_mode, int url_hotlinking);
    // Who hears the popups' lines, now and for popups made later; null: none.
    void set_line_listener(vond_line_listener *listener);
    void flash_all();
    void save_positions();
    void reset_positions();
    // Saves positions and deletes every popup; no close line is sent.
    void destroy_all();
    int popup_count() const;

    vond_popup_button *bar_buttons = nullptr;
    vond_popup_button *menu_only_buttons = nullptr;
    // The buttons of the &Popups menu items, in the order they were added.
    vond_popup_button *menu_buttons[menu_slots] = {};

  private:
    void delete_list(vond_popup_button *&head);

    vond_popup_host &popup_host;
    // The refused popup past the cap has been logged since the last destroy_all.
    int32_t cap_logged = 0;
    vond_display_host &display_host;
    const vond_glyph_font *button_font = nullptr;
    int32_t compact_mode = 0;
    int32_t url_hotlinking = 1;
    vond_line_listener *line_listener = nullptr;
};

// The display's client area, from start-up (640 by 480 without one).
void popup_display_area(int *width, int *height);
