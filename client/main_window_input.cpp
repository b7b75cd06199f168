// vond_mw's input line: creating it, the history listing, password style,
// pasting, and the host that carries the line's key bindings to the window.
#include "client/main_window_input.h"

#include "client/client_fonts.h"
#include "client/rconfig.h"
#include "client/main_window.h"
#include "client/settings_table.h"
#include "display/command_origin.h"
#include "display/glyph_font.h"
#include "display/input_line_host.h"
#include "display/input_window.h"

namespace {

vond_line_edit *input_line() {
    return g_mw && g_mw->input_window ? &g_mw->input_window->line_edit : nullptr;
}

// The settings the key bindings read and toggle, through their accessors.
const setting_entry *input_setting(vond_input_setting which) {
    switch (which) {
    case input_keypad_walking:
        return find_setting_by_field(&RConfig::keypad_walking);
    case input_cmd_pushthrough:
        return find_setting_by_field(&RConfig::cmd_pushthrough);
    case input_locking_scrollback:
        return find_setting_by_field(&RConfig::locking_scrollback_enable);
    case input_group_status_display:
        return find_setting_by_field(&RConfig::group_status_display);
    case input_hpbar_enable:
        return find_setting_by_field(&RConfig::hpbar_enable);
    case input_enemy_hpbar_enable:
        return find_setting_by_field(&RConfig::enemy_hpbar_enable);
    case input_exp_display:
        return find_setting_by_field(&RConfig::exp_display);
    case input_fkey_button_display:
        return find_setting_by_field(&RConfig::fkey_button_display);
    case input_popup_display:
        return find_setting_by_field(&RConfig::popup_display);
    case input_mw_scrollbar_enable:
        return find_setting_by_field(&RConfig::mw_scrollbar_enable);
    }
    return nullptr;
}

class main_window_host : public vond_input_line_host {
  public:
    void process_command_line(const char *line, int echo, int origin) override {
        if (g_mw) g_mw->process_command_line(line, echo, origin);
    }
    int is_playing() override { return g_mw && g_mw->session_state == session_playing; }
    int get_setting(vond_input_setting which) override {
        const setting_entry *entry = input_setting(which);
        return entry ? entry->get() : 0;
    }
    void set_setting(vond_input_setting which, int value) override {
        if (const setting_entry *entry = input_setting(which)) entry->set(value);
    }

    int is_main_output_following() override { return g_mw ? g_mw->is_main_output_following() : 1; }
    void lock_scrolling() override {
        if (g_mw) g_mw->lock_main_output();
    }
    void unlock_scrolling() override {
        if (g_mw) g_mw->unlock_main_output();
    }
    void scroll_up_lines(int n) override {
        if (g_mw) g_mw->scroll_up_lines(n);
    }
    void scroll_down_lines(int n) override {
        if (g_mw) g_mw->scroll_down_lines(n);
    }
    void scroll_up_half_page() override {
        if (g_mw) g_mw->scroll_up_half_page();
    }
    void scroll_down_half_page() override {
        if (g_mw) g_mw->scroll_down_half_page();
    }
    int main_output_has_selection() override {
        return g_mw ? g_mw->main_output_has_selection() : 0;
    }
    void clear_main_output_selection() override {
        if (g_mw) g_mw->clear_main_output_selection();
    }

    // The panel sizes answer here once the menu commands exist.
    int is_channel_following() override { return g_mw ? g_mw->is_channel_following() : 1; }
    void set_channel_following(int flag) override {
        if (g_mw) g_mw->set_channel_following(flag);
    }
    void clear_channel_selection() override {
        if (g_mw) g_mw->clear_channel_selection();
    }

    void toggle_popup_number(int n) override {
        if (g_mw) g_mw->toggle_popup_number(n);
    }

    void send_break() override {
        if (g_mw) g_mw->send_break();
    }
    void send_abort() override {
        if (g_mw) g_mw->send_abort();
    }

    void bigger_font() override {
        if (g_mw) g_mw->bigger_font();
    }
    void smaller_font() override {
        if (g_mw) g_mw->smaller_font();
    }
    void bigger_channel_window() override {
        if (g_mw) g_mw->bigger_channel_window();
    }
    void smaller_channel_window() override {
        if (g_mw) g_mw->smaller_channel_window();
    }
    void toggle_automap() override {
        if (g_mw) g_mw->toggle_automap();
    }
    void bigger_map() override {
        if (g_mw) g_mw->bigger_map();
    }
    void smaller_map() override {
        if (g_mw) g_mw->smaller_map();
    }
    void bigger_input_window() override {
        if (g_mw) g_mw->bigger_input_window();
    }
    void smaller_input_window() override {
        if (g_mw) g_mw->smaller_input_window();
    }

    void begin_client_message() override {
        if (g_mw) g_mw->begin_client_message();
    }
    void print(const char *text) override {
        if (g_mw) g_mw->print(text);
    }
};

main_window_host host;

} // namespace

vond_input_line_host *main_window_input_host() {
    return &host;
}

void vond_mw::create_input_window() {
    input_window = new vond_input_window(this, wxID_ANY, "main input window");
    input_window->line_edit.set_host(&host);
    if (text_font) input_window->line_edit.set_font(*text_font);
}

void vond_mw::show_history() {
    if (vond_line_edit *line = input_line()) line->show_history();
}

void vond_mw::input_echo_on() {
    if (vond_line_edit *line = input_line()) line->set_normal_style();
}

void vond_mw::input_echo_off() {
    if (vond_line_edit *line = input_line()) line->set_password_style();
}

void vond_mw::paste_into_input_line() {
    if (vond_line_edit *line = input_line()) line->manual_clipboard_paste();
}

int vond_mw::is_input_normal_style() {
    vond_line_edit *line = input_line();
    return line ? line->is_normal_style() : 1;
}
