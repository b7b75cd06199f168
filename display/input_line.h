// vond_line_edit: the input line, a multi-line toolkit text control. Enter
// sends the line (converted to 7-bit text) to the command-line dispatcher and
// into the command history; Up and Down browse the history; the keypad walks,
// function keys send key words and Control combinations scroll the output,
// resize panels, toggle displays and open popups, all through the host (the
// main window). Password style hides what is typed, keeps it out of the
// history and off the primary selection. GUI thread only.
#pragma once

#include <cstdint>

#include <wx/textctrl.h>

#include "display/command_history.h"
#include "display/wheel_steps.h"

class vond_input_line_host;

class vond_line_edit : public wxTextCtrl {
  public:
    // Lines of 10000 characters or more are sent but not stored.
    static constexpr int history_line_limit = 10000;
    // The converted line is cut to this size less one.
    static constexpr int send_buffer_size = 100000;

    vond_line_edit(wxWindow *parent, wxWindowID id, const wxString &name);
    ~vond_line_edit() override;

    // NULL restores the do-nothing host. The host must outlive the line.
    void set_host(vond_input_line_host *new_host);
    vond_input_line_host *get_host() const { return host; }

    // 0 before connecting, 1 connected, 2 playing.
    void select_history_set(int n);
    // "//history": the 19 newest lines of the current set, oldest first.
    void show_history();
    const vond_command_history &get_history() const { return history; }
    vond_command_history &get_history() { return history; }

    void set_password_style();
    void set_normal_style();
    // 1 unless in password style.
    int is_normal_style() const { return !password_style; }

    // Text colours around a font change; the font is the client's text font.
    void set_font(const wxFont &font);
    void change_font(const wxFont &font);

    // The primary selection's text (7-bit) at the caret, or over the selection.
    void manual_clipboard_paste();

    // Enter: history, dispatcher, empty or selected line.
    void send_line();
    void history_up();
    void history_down();

    // Control+R: the next older history line holding the text typed before
    // the search began; Escape while searching puts that text back.
    void search_history_back();
    int is_searching_history() const { return search_slot != 0; }

    void key_down_handler(wxKeyEvent &event);
    void key_up_handler(wxKeyEvent &event);
    void paste_event(wxClipboardTextEvent &event);
    void mouse_wheel_handler(wxMouseEvent &event);

  private:
    void apply_style_colours();
    // 1 when the whole, non-empty text is selected.
    int whole_text_selected();
    // Step 4 of the key handling: keys with or without Control.
    void common_key(wxKeyEvent &event, int code, int control, int shift);
    // 1 when the Control table handled the key.
    int control_key(int code, int shift);
    int function_key(int code, int control, int shift, int alt, int meta);
    void toggle_setting(int setting);
    // Ctrl+C: an empty line breaks or drops the output's selection; else the
    // line's selection is copied.
    void break_or_copy();
    // Keeps the primary-selection offer in step with the style.
    void sync_primary_offer();
    // Ends a history search; restoring puts the line typed before it back.
    void end_history_search(int restore);

    vond_input_line_host *host;
    vond_command_history history;
    int32_t password_style = 0;
    int32_t key_down_seen = 0;
    int32_t last_key_control = -1;
    int32_t last_key_code = -1;
    // Whole wheel steps, vertical only, from plain and smooth scrolling.
    vond_wheel_steps wheel;
    // The primary-selection offer is withdrawn (password style).
    bool primary_withdrawn = false;
    // A history search: the slot shown (0 when none runs), what it looks
    // for and the line as it was typed.
    int32_t search_slot = 0;
    wxString search_text;
    wxString search_typed;

    wxDECLARE_EVENT_TABLE();
};
