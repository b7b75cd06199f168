// vond_channel_window: the tabbed channel window. Text the server marks as a
// chat channel's goes to that channel's pane and to the combined "(all)"
// pane; one tab per channel, ordered by name and spread over two pages, with
// unread tabs marked. Not a window itself: a panel manager whose tabs, page
// buttons and panes are children of the parent. GUI thread only.
#pragma once

#include "display/ansi_display.h"
#include "display/line_listener.h"
#include "display/label_button.h"
#include "display/panel_manager.h"

#include <cstdint>

class vond_channel_window;
class vond_channel_tab_button;
class vond_channel_pane;
class vond_glyph_font;

struct vond_channel_node {
    char name[40] = "";
    vond_channel_tab_button *tab = nullptr;
    vond_channel_pane *pane = nullptr;
    vond_channel_node *next = nullptr;
    int32_t page = 0;
};

// The square page button: alone at the right end of the tab row (switches
// pages) or inside a tab (moves that tab's channel to the other page).
class vond_channel_page_button : public vond_label_button {
  public:
    vond_channel_page_button(wxWindow *parent, vond_channel_window *window,
                             vond_channel_node *node);
    void build_images() override;
    // Only a left press counts, whatever the state.
    void mouse_handler(wxMouseEvent &event);

    vond_channel_node *node;
    vond_channel_window *window;

  private:
    wxDECLARE_EVENT_TABLE();
};

class vond_channel_tab_button : public vond_label_button {
  public:
    vond_channel_tab_button(wxWindow *parent, vond_channel_window *window, vond_channel_node *node);
    void set_size(int x, int y, int width, int height) override;
    void set_client_size(int width, int height) override;
    void build_images() override;
    // State 0 selected, else 1 unread or 2; the page button follows.
    void apply_look();
    void mouse_handler(wxMouseEvent &event);

    vond_channel_window *window;
    vond_channel_page_button *page_button;
    vond_channel_node *node;
    int32_t unread = 0;
    int32_t selected = 0;

  private:
    wxDECLARE_EVENT_TABLE();
};

// A channel's text; its frame leaves a gap under its own tab.
class vond_channel_pane : public vond_ansi_display {
  public:
    vond_channel_pane(wxWindow *parent, vond_display_host &host, const char *name,
                      vond_channel_tab_button *tab);
    void render(vond_bitmap &target) override;
    // Each line of a channel goes to the window's listener with the
    // channel's name before it, once: from its own pane, not from "(all)".
    void process_line(const char *line) override;

    vond_channel_tab_button *tab;
    vond_channel_window *owner = nullptr;
    vond_channel_node *node = nullptr;
};

class vond_channel_window : public vond_panel_manager {
  public:
    // Channels beyond this many (besides "(all)") are not made: their text
    // goes to "(all)" alone.
    enum { max_channels = 64, max_name = 39 };

    // The panes' requests go to host.
    vond_channel_window(wxWindow *parent, vond_display_host &host);
    ~vond_channel_window() override;

    void show(bool flag) override;
    void layout() override;
    void rebuild_images() override;

    // The "chdiv" and "chudiv" tags.
    void set_divert_channel(const char *name);
    void clear_divert_channel();
    void display_socket_data(const char *data, int length);
    void start_text_batch();
    void end_text_batch();
    // Every channel removed. A diversion in progress goes on: its channel is
    // made again by name when its next text arrives.
    void clear();
    // The panes' text font, now and for channels made later; kept, not owned.
    void change_font(vond_glyph_font *font);
    // The tabs' font (NULL: no labels); kept, not owned. Rebuilds the
    // tabs' images; the next layout sizes them.
    void set_ui_font(const vond_glyph_font *font);
    // The panes' compact mode (from the next change_font) and URL clicks.
    void set_text_settings(int compact_mode, int url_hotlinking);
    void update_layout() { layout(); }
    int is_following();
    void set_following(int flag);
    void clear_selection();

    // Mouse presses of the tabs and page buttons.
    void tab_pressed(vond_channel_tab_button *tab);
    void page_pressed(vond_channel_page_button *button);

    // Finds or makes the channel (name cut to 39 characters); NULL past the cap.
    vond_channel_node *find_or_create(const char *name, int combined);
    vond_channel_node *find(const char *name) const;
    int channel_count() const;
    // The first channel on page p in name order, or NULL.
    vond_channel_node *first_on_page(int p) const;

    vond_channel_node *channels = nullptr;
    vond_channel_node *current = nullptr;
    vond_channel_tab_button *no_channel_tab = nullptr;
    vond_ansi_display *blank_pane = nullptr;
    vond_channel_node *divert_channel = nullptr;
    vond_channel_node *all_channel = nullptr;
    // Hears every channel line; null while nobody listens.
    vond_line_listener *line_listener = nullptr;
    vond_channel_node *other_page_current = nullptr;
    int32_t page = 0;
    vond_channel_page_button *page_button = nullptr;

  private:
    // The settings every pane and tab is made with.
    void apply_settings(vond_channel_node *node);

    vond_display_host &host;
    vond_glyph_font *text_font = nullptr;
    const vond_glyph_font *ui_font = nullptr;
    int32_t compact_mode = 0;
    int32_t url_hotlinking = 1;

    // The pane whose selection and scroll lock the keys reach.
    vond_ansi_display *current_pane() const;
    void mark_unread(vond_channel_node *node);
    void destroy_node(vond_channel_node *node);

    // The channel of the diversion in progress, kept by name so that a
    // clear in the middle of one loses no text.
    char divert_name[max_name + 1] = "";
    int32_t diverting = 0;
    int32_t cap_logged = 0;
};
