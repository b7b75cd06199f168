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

// The settings the key bindings read and toggle, through their accessors.
const setting_entry *input_setting(vond_input_setting which) {
    // Maps each input-line setting to its row in the settings table, found by the RConfig field it
    // stands for. The key bindings then read and change it through that row's get and set, the
    // same set that the menu's check items call.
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
    // A value outside the listed cases gets no row: get_setting then reports 0 and set_setting
    // does nothing.
    return nullptr;
}

// Null until create_input_window has made the input window, so each caller below checks the result
// before touching the line edit.
vond_line_edit *input_line(vond_mw &window) {
    return window.input_window ? &window.input_window->line_edit : nullptr;
}

} // namespace

// Forwards to the main window unchanged, with echo and origin passed through as given.
void main_window_input_host::process_command_line(const char *line, int echo, int origin) {
    window.process_command_line(line, echo, origin);
}

// Reports 1 only in the playing state; every other session state, session_new_character included,
// reports 0.
int main_window_input_host::is_playing() {
    return window.session_state == session_playing;
}

// A setting with no table row reads as 0.
int main_window_input_host::get_setting(vond_input_setting which) {
    const setting_entry *entry = input_setting(which);
    return entry ? entry->get() : 0;
}

void main_window_input_host::set_setting(vond_input_setting which, int value) {
    if (const setting_entry *entry = input_setting(which)) entry->set(value);
}

// Each scroll and selection call from here down forwards to the vond_mw member of the same name,
// with the same argument.
int main_window_input_host::is_main_output_following() {
    return window.is_main_output_following();
}

void main_window_input_host::lock_scrolling() {
    window.lock_main_output();
}

void main_window_input_host::unlock_scrolling() {
    window.unlock_main_output();
}

void main_window_input_host::scroll_up_lines(int n) {
    window.scroll_up_lines(n);
}

void main_window_input_host::scroll_down_lines(int n) {
    window.scroll_down_lines(n);
}

void main_window_input_host::scroll_up_half_page() {
    window.scroll_up_half_page();
}

void main_window_input_host::scroll_down_half_page() {
    window.scroll_down_half_page();
}

int main_window_input_host::main_output_has_selection() {
    return window.main_output_has_selection();
}

void main_window_input_host::clear_main_output_selection() {
    window.clear_main_output_selection();
}

int main_window_input_host::is_channel_following() {
    return window.is_channel_following();
}

void main_window_input_host::set_channel_following(int flag) {
    window.set_channel_following(flag);
}

void main_window_input_host::clear_channel_selection() {
    window.clear_channel_selection();
}

void main_window_input_host::toggle_popup_number(int n) {
    window.toggle_popup_number(n);
}

void main_window_input_host::send_break() {
    window.send_break();
}

void main_window_input_host::send_abort() {
    window.send_abort();
}

void main_window_input_host::bigger_font() {
    window.bigger_font();
}

void main_window_input_host::smaller_font() {
    window.smaller_font();
}

void main_window_input_host::bigger_channel_window() {
    window.bigger_channel_window();
}

void main_window_input_host::smaller_channel_window() {
    window.smaller_channel_window();
}

void main_window_input_host::toggle_automap() {
    window.toggle_automap();
}

void main_window_input_host::bigger_map() {
    window.bigger_map();
}

void main_window_input_host::smaller_map() {
    window.smaller_map();
}

void main_window_input_host::bigger_input_window() {
    window.bigger_input_window();
}

void main_window_input_host::smaller_input_window() {
    window.smaller_input_window();
}

void main_window_input_host::begin_client_message() {
    window.begin_client_message();
}

void main_window_input_host::print(const char *text) {
    window.print(text);
}

// Order matters: the host must exist before the line edit is given it. Keeping's settings are
// loaded before follow_keeping_settings reads them into the log and attention. The history is
// handed over only once the line edit it belongs to exists.
void vond_mw::create_input_window() {
    input_host = new main_window_input_host(*this);
    input_window = new vond_input_window(this, wxID_ANY, "main input window");
    input_window->line_edit.set_host(input_host);
    keeping.load();
    follow_keeping_settings();
    keeping.set_history(&input_window->line_edit.get_history());
    // With no text font yet, the line edit keeps the font it was made with.
    if (text_font) input_window->line_edit.set_font(*text_font);
}

void vond_mw::show_history() {
    if (vond_line_edit *line = input_line(*this)) line->show_history();
}

void vond_mw::input_echo_on() {
    if (vond_line_edit *line = input_line(*this)) line->set_normal_style();
}

void vond_mw::input_echo_off() {
    if (vond_line_edit *line = input_line(*this)) line->set_password_style();
}

void vond_mw::paste_into_input_line() {
    if (vond_line_edit *line = input_line(*this)) line->manual_clipboard_paste();
}

// With no input line this answers 1, so callers treat a missing line as showing its text normally.
int vond_mw::is_input_normal_style() {
    vond_line_edit *line = input_line(*this);
    return line ? line->is_normal_style() : 1;
}

// Keeping is told of the login before the log, and both get the same name.
void vond_mw::character_logged_in(const char *name) {
    keeping.character_logged_in(name);
    log.login(name);
}

void vond_mw::follow_keeping_settings() {
    log.set_on(keeping.settings().log_every_session);
    attention.set_mode(keeping.settings().attention);
}

// Incoming text, with its length and channel, goes to attention, whose mode
// follow_keeping_settings sets.
void vond_mw::text_arrived(const char *text, int length, int channel) {
    attention.text(text, length, channel);
}
