// vond_mw: the client's one top-level window and central object. It owns the
// child windows, the dialogs, the connection manager, the three timers
// (20 ms tick, 15 s keep-alive, 5 min save), the session state, its text
// output and its layout, and ends the program through a ten-tick exit
// countdown. Pieces get the narrow part of it they need: a command sink, the
// popups' host, a focus target, the display host's target, the panels' and
// the settings' host. GUI thread only.
#pragma once

#include <cstdint>
#include <ctime>

#include <wx/timer.h>

#include "client/command_sink.h"
#include "client/display_host_target.h"
#include "client/focus_transfer.h"
#include "client/main_window_layout.h"
#include "client/main_window_text.h"
#include "client/attention_request.h"
#include "client/keeping.h"
#include "client/panel_host.h"
#include "client/popup_host.h"
#include "client/session_log.h"
#include "client/session_state.h"
#include "client/settings_host.h"
#include "display/command_origin.h"
#include "display/frame.h"
#include "runtime/fixed_string.h"

class tick_scheduler;
class wxDC;
class wxMenuBar;
class wxMenu;
class vond_screen_image;
class vond_popup_button;
class panel_keys;
class socket_helper;
struct main_window_session;
class vond_input_window;
class vond_main_display;
class vond_ansi_display;
class vond_find_bar;
class vond_live_strip;
class vond_group_display;
class vond_stats_bar;
class vond_status_bar;
class vond_automap_window;
class vond_automap_frame;
class vond_popup_manager;
class vond_fkey_manager;
class vond_direction_buttons;
class vond_hint_buttons;
class vond_channel_window;
class vond_newbie_quit_dialog;
class vond_save_quit_dialog;
class vond_pgm_exit_dialog;
class vond_newbie_disconnect_dialog;
class vond_disconnect_dialog;
class vond_bitmap;
class vond_panel_manager;
class main_window_input_host;
class vond_settings_application;
class vond_window_display_host;
struct setting_entry;
class screen_reader_mode;
class screen_reader_host;
class vond_text_review;

// Window ids of the three timers.
enum { main_timer_id = 112, ping_timer_id = 113, autosave_timer_id = 114 };

// The ten ticks of the exit countdown: the ninth ends in order, the tenth
// forces the process out.
enum { exit_countdown_ticks = 10 };

class vond_mw : public vond_frame,
                public command_sink,
                public vond_popup_host,
                public vond_focus_target,
                public vond_display_host_target,
                public vond_panel_host,
                public vond_settings_host {
  public:
    vond_mw(const wxString &title, const wxPoint &position, const wxSize &size);
    ~vond_mw() override;

    // Timer and window event handlers.
    void OnTimer(wxTimerEvent &event);
    void send_ping(wxTimerEvent &event);
    void autosave(wxTimerEvent &event);
    void OnResize(wxSizeEvent &event);
    void OnSetFocus(wxFocusEvent &event);
    void OnClose(wxCloseEvent &event);
    void repaint_handler(wxPaintEvent &event);
    // The background and the logo with the address under it, as the window's
    // repaint draws them; sets logo_rect.
    void paint_client_area(wxDC &dc);
    void erase_background(wxEraseEvent &event);
    void mouse_handler(wxMouseEvent &event);

    // "rcping" while playing, with its send time kept for the round trip.
    void send_ping();
    // Popup positions and the system configuration to disk.
    void autosave();
    // Close request, menu or command: a dialog while a character is in play,
    // else the exit countdown.
    void verify_program_exit();
    // The disconnect dialog that fits the session state, while connected.
    void verify_disconnect();
    // "Save and Quit": a dialog while a character is in play, else the exit
    // countdown.
    void menu_file_save_and_quit();
    // The confirmation dialogs still up go when the connection does.
    void hide_confirmation_dialogs() override;
    // Logs and (re)starts the exit countdown.
    void request_exit() override;

    // The text output (main_window_text): the main output, its scroll lock
    // and selection, and the text work of each tick (the flood budget,
    // catching up, the prompt flush).
    void create_main_output();
    // Text to the main output in the colour in force.
    void print(const char *text) { text_output.print(text); }
    // Main output follows again, default colour, then a line feed.
    void begin_client_message() { text_output.begin_client_message(); }
    void refresh_main_output() { text_output.refresh(); }
    int is_main_output_following() override { return text_output.is_following(); }
    void lock_main_output() { text_output.lock(); }
    void unlock_main_output() override { text_output.unlock(); }
    // These lock the main output first.
    void scroll_up_lines(int n) { text_output.scroll_up_lines(n); }
    void scroll_down_lines(int n) { text_output.scroll_down_lines(n); }
    void scroll_up_half_page() { text_output.scroll_up_half_page(); }
    void scroll_down_half_page() { text_output.scroll_down_half_page(); }
    int main_output_has_selection() { return text_output.has_selection(); }
    void clear_main_output_selection() { text_output.clear_selection(); }
    void begin_text_tick() { text_output.begin_tick(); }
    void catch_up_text() { text_output.catch_up(); }
    void flush_prompt() { text_output.flush_prompt(); }
    void end_text_tick() { text_output.end_tick(); }
    main_window_text text_output;
    // The session log, the kept history and the call for attention, with
    // their settings and menu (client/keeping.cpp).
    window_keeping keeping;
    void character_logged_in(const char *name) override;
    void on_keeping_menu(wxCommandEvent &event);
    // The log of every session and the call for attention, as keeping's
    // settings say (client/session_log.cpp, client/attention_request.cpp).
    session_log log;
    attention_request attention;
    void follow_keeping_settings();
    // The main output's stored text reaches the session log only while it is on.
    void text_arrived(const char *text, int length, int channel) override;
    // The configuration records and what keeping holds, to disk.
    void save_settings();
    // The group display, the stats bar and the status bar
    // (client/main_window_bars.cpp).
    void create_bars();
    void refresh_status_bar() override;
    // One command line to the server, when connected.
    void send_command(const char *line);
    void write_raw_data(const char *data, int length);
    int is_connected() override;
    // Queued client message text, printed on the next tick.
    void append_pending_text(const char *text);
    // The command line (client/main_window_commands.cpp): every line to the
    // game. origin is a vond_command_origin: only typed lines and the client's
    // own fixed lines run "//" commands; what the server defined is only sent.
    int process_command_line(const char *line, int echo, int origin = command_from_server) override;
    void show_client_commands();
    void show_debug_state();
    void set_debug_level(const char *argument);
    void set_debug_filename(const char *argument);
    // The one-byte lines 0x03 (break) and 0x1A (abort); the output follows.
    void send_break();
    void send_abort();
    // The input line (client/main_window_input.cpp); the host holds this
    // window; owned.
    main_window_input_host *input_host = nullptr;
    void create_input_window();
    void show_history();
    // Normal style, or password style while the server asks for a password.
    void input_echo_on();
    void input_echo_off();
    int is_input_normal_style();
    void paste_into_input_line() override;
    // Find in the main output (client/main_window_find.cpp).
    void create_find_bar();
    void open_find_bar();
    // The live view while reading back (client/main_window_view.cpp): made
    // once the menu bar is, from the saved setting.
    void create_live_view();
    void set_live_view(bool on);
    // The game session (client/main_window_session.cpp): connecting, the
    // offline display, and the routing of received text and tags.
    int connect(int port);
    int connect_text_mode(int port);
    // A new connection starts the session log's next file.
    void begin_logged_connection();
    void disconnect(const char *reason);
    void socket_update_start_connection_status(socket_helper *manager, int status);
    void show_disconnected(const char *reason);
    void begin_socket_data();
    void end_socket_data();
    void display_socket_data(const char *text, int length);
    // A length below 0 takes the data's string length.
    void process_tagged_data(const char *tag, const char *data, int length = -1);
    void no_such_popup();
    // Saves popup positions and removes every popup; text routed into one
    // goes back to the main output first.
    void destroy_popups();
    void start_session();
    void end_session();
    // The session's panels, dispatcher and connection manager; owned.
    main_window_session *session_parts = nullptr;

    // The button panels (client/main_window_buttons.cpp): the direction pad,
    // hint buttons and F-key bar, made with the window and deleted before its
    // children go.
    void create_button_panels();
    void destroy_button_panels();
    void rebuild_button_images() override;
    // The automap panel and its frame (client/main_window_automap.cpp).
    void create_automap();
    // The tabbed channel window (client/main_window_channels.cpp).
    void create_channel_window();
    void destroy_channel_window();
    // "//cclear" and the scrollback clear: every channel goes.
    void clear_channel_window();
    int is_channel_following();
    void set_channel_following(int flag);
    void clear_channel_selection();
    // The popup manager and the &Popups menu (client/main_window_popups.cpp).
    void create_popup_manager();
    void destroy_popup_manager();
    wxMenu *popups_menu();
    // The menu holds only the disabled "Not Connected" item again.
    void reset_popup_menu() override;
    // A checkable item for the popup, found later by its id (94 to 109).
    void add_popup_menu_item(vond_popup_button *button) override;
    void check_popup_menu_item(vond_popup_button *button, int flag) override;
    void menu_popups_window(wxCommandEvent &event);
    void menu_popups_reset_positions(wxCommandEvent &event);
    // Ctrl plus digit while playing.
    void toggle_popup_number(int n);
    // Makes the configured themes current and re-themes every panel; the
    // background image is rebuilt when asked (once it exists).
    void apply_theme(int rebuild_background);

    // Starts the outside browser; a failure becomes a client message. 1 when
    // started.
    int launch_browser(const char *url);

    // The menus (client/main_window_menus.cpp, client/main_window_menu_settings.cpp).
    // Every menu event of ids 1 to 93 comes here; ids without a command are
    // left to other handlers.
    void on_menu_command(wxCommandEvent &event);
    // 1 when id is a command of the window.
    int run_menu_command(int id);
    int run_settings_menu_command(int id);
    // Client messages: a bold yellow line, and texts between
    // begin_client_message and a refresh.
    void print_separator();
    void print_message(const char *const *texts, int count);
    void menu_connect();
    void menu_disconnect();
    // The save-file dialog, then save_logfile.
    void menu_save_logfile();
    // The main output as an HTML log (filter 0) or a plain-text one into
    // path; reports the outcome. 1 when every write and the close succeeded.
    int save_logfile(const wxString &path, int filter_index);
    // The session log takes the main output's text before it goes.
    void clear_main_output();
    void clear_scrollback();
    void show_keyboard_help();
    void show_basic_help();
    void show_more_help();
    // "help" or "help me" to the server while playing, else why not.
    void show_in_game_help(const char *command);
    void show_about();
    // Menu items 79 to 92. 1 when the browser started.
    int open_web_page(int id);
    // Text font sizes are kept within the range a saved record reloads with.
    void bigger_font();
    void smaller_font();
    void set_text_font_size(int size);
    void change_font();
    void change_button_font();
    void apply_button_font();
    void smaller_input_window();
    void bigger_input_window();
    void bigger_channel_window();
    void smaller_channel_window();
    void toggle_automap();
    void toggle_docked_map();
    void bigger_map();
    void smaller_map();
    // Menu items 71 to 75: cell size, or zoom (+1 in, -1 out).
    void set_map_size(int size, int zoom);
    // Menu items 61 to 64.
    void set_font_colors(int setting);
    // The server's "config" tag (client/main_window_config_commands.cpp).
    void config_cmd_process(const char *command) override;
    // The layout (main_window_layout): every child placed from the client
    // size, the layout setting and the panels switched on.
    void do_layout() override;
    main_window_layout::children layout_children();
    main_window_layout window_layout{*this};
    // The automap docked (side column or text area) or in its frame, shown
    // per its setting.
    void place_automap() override;
    // The group display in the side column (layouts 1, 2) or the text area.
    void place_group_display();
    void show_automap();
    // 1 when the docked map sits in the side column and is shown.
    int docked_map_in_side_column();

    // The settings (client/main_window_settings.cpp). A setter's effect on
    // the windows; layout, re-theme and report wait for the next tick.
    void setting_changed(const setting_entry &entry, int value);
    void request_layout() override;
    // The tick's share: one re-theme, one layout, one report at most.
    void run_pending_settings_work();
    // The "rclstatus" line to the server; clears settings_dirty.
    void send_settings_report();
    // The "&Automap" item and the server's automap commands.
    void set_automap_display(int flag);
    // The stats bar's three flags from the settings, shown while playing.
    void apply_stats_bar_flags() override;
    void apply_scrollbar_setting() override;
    // The text glyph font changed (or compact mode did): every text window
    // and the automap measure it anew, and the record stores it.
    void apply_text_font();
    // After the layout setting changed: the map and group display move.
    void layout_change() override;
    // Every check and radio item and every panel from the current record.
    void sync_menus();
    void sync_theme_menus();
    // The font-colour item and the ANSI palette.
    void sync_palette();
    // All three: at start, at login and after a reset to defaults.
    void sync_all_settings() override;

    // Screen-reader mode (client/main_window_screen_reader.cpp): speech of
    // the main output, its menu and keys; made after the menu bar.
    void create_screen_reader();
    void destroy_screen_reader();
    void show_accessibility_key_help();
    screen_reader_mode *screen_reader = nullptr;
    screen_reader_host *screen_reader_window = nullptr;

    // The review of the text and what is spoken on demand
    // (client/main_window_review.cpp); the review is made when first opened.
    void attach_review_keys();
    void detach_review();
    void on_review_key(wxKeyEvent &event);
    void on_review_menu(wxCommandEvent &event);
    void toggle_review();
    void next_review_source();
    // New text into the open review, once a tick.
    void follow_review();
    // Through screen-reader mode, after what waits.
    void speak_on_demand(const char *text);
    // n: 1 the newest line, to 10.
    void speak_quick_line(int n);
    void speak_vitals();
    vond_text_review *review = nullptr;

    // Alt+N and Alt+Shift+N walk the focus through the panels
    // (client/panel_keys.h); made with the screen reader's keys.
    void on_panel_key(wxKeyEvent &event);
    void on_panel_menu(wxCommandEvent &event);
    panel_keys *panel_walk = nullptr;

    // Keyboard focus to the input window, which passes it to the input line.
    void focus_input_window() override;

    wxTimer *main_timer = nullptr;
    wxTimer *autosave_timer = nullptr;
    wxTimer *ping_timer = nullptr;
    // Decides when main_timer fires next (client/tick_scheduler.h).
    tick_scheduler *tick_driver = nullptr;
    int64_t ping_sent_time = 0;
    wxMenuBar *menu_bar = nullptr;

    // What the display windows ask of the window, handed to each when it is
    // made; and the settings pushed into them. Both owned, made first.
    vond_window_display_host *display_host = nullptr;
    vond_settings_application *settings_application = nullptr;

    // Children and the connection manager; each stays null until its own
    // window or manager exists, and every use below is guarded.
    socket_helper *connection = nullptr;
    vond_input_window *input_window = nullptr;
    vond_main_display *main_output = nullptr;
    vond_find_bar *find_bar = nullptr;
    vond_live_strip *live_strip = nullptr;
    vond_ansi_display *output_target = nullptr;
    vond_group_display *group_display = nullptr;
    vond_stats_bar *stats_bar = nullptr;
    vond_status_bar *status_bar = nullptr;
    vond_automap_window *automap = nullptr;
    vond_automap_frame *automap_frame = nullptr;
    vond_popup_manager *popup_manager = nullptr;
    vond_fkey_manager *fkey_buttons = nullptr;
    vond_direction_buttons *direction_buttons = nullptr;
    vond_hint_buttons *hint_buttons = nullptr;
    vond_channel_window *channel_window = nullptr;
    // The layout's slots for the popup bar and the channel window: the
    // panels set these when they exist; until then they take no room.
    vond_panel_manager *popup_bar = nullptr;
    vond_panel_manager *channel_bar = nullptr;
    vond_newbie_quit_dialog *newbie_quit_dialog = nullptr;
    vond_save_quit_dialog *save_quit_dialog = nullptr;
    vond_pgm_exit_dialog *pgm_exit_dialog = nullptr;
    vond_newbie_disconnect_dialog *newbie_disconnect_dialog = nullptr;
    vond_disconnect_dialog *disconnect_dialog = nullptr;

    // The background (client/background_painter.cpp): brought up to date at
    // the start of every layout, rebuilt (force) after a theme change.
    void rebuild_background(int force);
    vond_bitmap *background_image = nullptr;
    // background_image in the screen's form: a rebuild's rows are copied
    // into it once, by the next paint; later paints only draw it.
    vond_screen_image *background_screen = nullptr;
    int32_t background_width = -1;
    int32_t background_height = -1;
    int32_t logo_rect[4] = {0, 0, 0, 0}; // x, y, width, height

    int32_t exit_countdown = 0;
    int32_t settings_dirty = 0;
    // Work a setter leaves for the next tick: a layout, and a re-theme (1,
    // or 2 with the background rebuilt).
    int32_t layout_pending = 0;
    // Layout passes done so far (the tests count them).
    int32_t layout_count = 0;
    int32_t theme_pending = 0;
    vond_fixed_string pending_text;
    int32_t pending_text_flag = 0;
    int32_t session_state = session_not_logged_in;
    int32_t last_client_width = -1;
    int32_t last_client_height = -1;
    time_t login_time = 0;
    time_t last_command_time = 0;
    int32_t popup_menu_count = 0;
    int32_t channel_divert = 0;

  private:
    void build_menu_bar();
    void create_dialogs();
    // The orderly end of the ninth countdown tick.
    void end_program();

    wxDECLARE_EVENT_TABLE();
};

// The window, for the entry points the toolkit and the signals force (start-
// up, the exit request from outside a window); everything else is handed the
// window or the narrow interface it needs.
extern vond_mw *g_mw;
// Set once the constructor has built and laid out every child.
extern int32_t mw_constructed;
// The status the process ends with when it must report a failure (the sound
// pack's manifest could not be saved); 0 otherwise. main and the forced exit
// of the countdown return it.
extern int client_exit_status;

// The settings report line of the current record.
void build_settings_report(vond_fixed_string &line);

// Logs and (re)starts the exit countdown of the window, when there is one.
void system_shutdown_handler();
