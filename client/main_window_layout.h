// The main window's layout: every child placed with explicit pixel
// coordinates from the client size, the layout (0 Embedded, 1 Left Top,
// 2 Left Bottom) and the panels that are switched on; and where the automap
// and the group display live (the side column, the main output's text area
// or the map's own frame). A panel that does not exist (null) takes no
// space. Settings are read from the current record. GUI thread only.
#pragma once

class wxWindow;
class vond_automap_window;
class vond_automap_frame;
class vond_direction_buttons;
class vond_fkey_manager;
class vond_group_display;
class vond_find_bar;
class vond_hint_buttons;
class vond_input_window;
class vond_main_display;
class vond_panel_manager;
class vond_stats_bar;
class vond_status_bar;

class main_window_layout {
  public:
    // The window's children as they stand at the call; the window hands
    // them over each time, so a panel removed is never placed.
    struct children {
        vond_input_window *input_window = nullptr;
        vond_main_display *main_output = nullptr;
        vond_group_display *group_display = nullptr;
        vond_stats_bar *stats_bar = nullptr;
        vond_status_bar *status_bar = nullptr;
        vond_automap_window *automap = nullptr;
        vond_automap_frame *automap_frame = nullptr;
        vond_fkey_manager *fkey_buttons = nullptr;
        vond_direction_buttons *direction_buttons = nullptr;
        vond_hint_buttons *hint_buttons = nullptr;
        vond_panel_manager *popup_bar = nullptr;
        vond_panel_manager *channel_bar = nullptr;
        // Shown over the input line while it is open.
        vond_find_bar *find_bar = nullptr;
        // The channel window has its place only while playing.
        int playing = 0;
    };

    // window is the main window: its client size, and the parent of the
    // docked side-column panels.
    explicit main_window_layout(wxWindow &window) : window(window) {}

    // last_width and last_height stand in for a client size of 0 (a
    // window not yet mapped).
    void do_layout(const children &c, int last_width, int last_height);
    void place_automap(const children &c);
    void place_group_display(const children &c);
    void show_automap(const children &c);
    // 1 when the docked map sits in the side column and is shown.
    static int docked_map_in_side_column(const children &c);

  private:
    wxWindow &window;
};
