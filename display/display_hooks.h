// What the display windows need from the application above them: the focus
// hand-back, URL queue, paste, status-bar repaint, session state, the fonts,
// the command line (for buttons) and a few settings. display/ never includes client headers; the client
// installs this table at start-up. A NULL entry (or no table) gives the
// built-in answer noted beside it. GUI thread only.
#pragma once

class wxWindow;
class vond_glyph_font;

struct vond_display_hooks {
    // Focus back to the input line after a click; 0 when not moved.
    int (*transfer_focus_main)(wxWindow *window); // 0
    void (*open_url)(const char *url);            // nothing
    void (*paste_into_input_line)();              // nothing
    void (*refresh_status_bar)();                 // nothing
    int (*is_playing)();                          // 0
    vond_glyph_font *(*text_font)();              // NULL
    int (*url_hotlinking)();                      // 1
    int (*compact_mode)();                        // 0
    int (*mw_scrollbar_enable)();                 // 1
    int (*automap_display)();                     // 1
    int (*group_status_display)();                // 1
    // The two UI fonts: 8 points (panels, button labels) and 6 points
    // (F-key captions).
    vond_glyph_font *(*ui_font)();       // NULL
    vond_glyph_font *(*ui_font_small)(); // NULL
    // A line for the main window's command-line dispatcher; origin is a
    // vond_command_origin (display/command_origin.h).
    void (*process_command_line)(const char *line, int echo, int origin); // nothing
    // The main output follows new text again.
    void (*unlock_main_output)(); // nothing
    // The character's automap cell size, read when the map is built and
    // stored on every change.
    int (*automap_size)();              // 9
    void (*store_automap_size)(int size); // nothing
    // 1 while the main output follows new text (not scroll-locked).
    int (*main_output_following)(); // 1
    int (*group_status_inverted_bars)(); // 1
    // 0 embedded, 1 left top, 2 left bottom.
    int (*current_layout)(); // 2
};

// Installs hooks (copied); NULL restores the built-in answers.
void vond_display_set_hooks(const vond_display_hooks *hooks);

// The calls the display code makes, each falling back as above.
int display_transfer_focus_main(wxWindow *window);
void display_open_url(const char *url);
void display_paste_into_input_line();
void display_refresh_status_bar();
int display_is_playing();
vond_glyph_font *display_text_font();
int display_url_hotlinking();
int display_compact_mode();
int display_mw_scrollbar_enable();
int display_automap_display();
int display_group_status_display();
vond_glyph_font *display_ui_font();
vond_glyph_font *display_ui_font_small();
void display_process_command_line(const char *line, int echo, int origin);
void display_unlock_main_output();
int display_automap_size();
void display_store_automap_size(int size);
int display_main_output_following();
int display_group_status_inverted_bars();
int display_current_layout();
