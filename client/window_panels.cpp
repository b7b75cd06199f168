/*
 * Implements each panel adapter by forwarding the session's call to its widget. Where the widget
 * needs a follow-up step, the adapter adds it: a redraw, a relayout, a palette change or placing
 * the automap again. window_panel_set builds every adapter of one window from a
 * window_panel_widgets bundle. It also wires the bars to the window and config adapters that it
 * holds itself.
 */
#include "client/window_panels.h"

#include <wx/frame.h>
#include <wx/utils.h>

#include "client/panel_host.h"
#include "client/popup_manager.h"
#include "client/rconfig.h"
#include "display/ansi_palette.h"
#include "display/automap_window.h"
#include "display/channel_window.h"
#include "display/direction_buttons.h"
#include "display/fkey_manager.h"
#include "display/hint_buttons.h"
#include "display/input_line.h"
#include "display/main_display.h"
#include "display/toolkit_text.h"

// Returns null for a name the manager does not know. Otherwise the popup's display is told that
// text begins before its panel is handed back, so this happens ahead of any text the caller sends.
text_display_panel *popup_manager_panel::lookup_display(const char *name) {
    vond_popup_window *window = manager.lookup(name);
    if (!window) return nullptr;
    window->display->text_begins();
    return &window->panel;
}

void popup_manager_panel::create_window(const char *data) {
    manager.create_window(data);
}

void popup_manager_panel::destroy_all() {
    manager.destroy_all();
}

void channel_window_panel::start_text_batch() {
    channels.start_text_batch();
}

void channel_window_panel::end_text_batch() {
    channels.end_text_batch();
}

void channel_window_panel::display_socket_data(const char *text, int length) {
    channels.display_socket_data(text, length);
}

void channel_window_panel::set_divert_channel(const char *name) {
    channels.set_divert_channel(name);
}

void channel_window_panel::clear_divert_channel() {
    channels.clear_divert_channel();
}

void automap_window_panel::process_socket_data(const char *text, int length) {
    map.renderer->process_socket_data(text, length);
}

// The length is not used; the renderer takes the text alone.
void automap_window_panel::walk_failed(const char *text, int) {
    map.renderer->walk_failed(text);
}

void automap_window_panel::set_area_name(const char *text) {
    map.set_area_name(text);
}

void automap_window_panel::set_combat(const char *data) {
    map.set_combat(data);
}

void automap_window_panel::clear_combat(const char *data) {
    map.clear_combat(data);
}

// The mask is written straight onto the renderer, so the explicit redraw is what makes the change
// show.
void automap_window_panel::set_exits(int mask) {
    map.renderer->exit_mask = mask;
    map.renderer->redraw();
}

void automap_window_panel::reset() {
    map.reset();
    window.place_automap();
}

void hint_bar_panel::clear_buttons() {
    hints.clear_buttons();
}

void hint_bar_panel::setup_button(const char *name, const char *payload) {
    hints.setup_button(name, payload);
}

void hint_bar_panel::reset() {
    hints.reset_buttons();
}

// Layout follows each set so the bar is arranged again around the new label.
void hint_bar_panel::set_button(int number, const char *label, const char *command) {
    hints.set_client_button(number, label, command);
    hints.layout();
}

void fkey_bar_panel::setup_button(const char *name, const char *payload) {
    fkeys.setup_button(name, payload);
}

void fkey_bar_panel::set_active(int active) {
    fkeys.set_active(active);
}

void direction_pad_panel::enable_all() {
    pad.enable_all();
}

void direction_pad_panel::disable_all() {
    pad.disable_all();
}

void direction_pad_panel::set_exits(int mask) {
    pad.set_exits(mask);
}

void line_edit_panel::set_history_set(int n) {
    line.select_history_set(n);
}

void line_edit_panel::set_password_style() {
    line.set_password_style();
}

void line_edit_panel::set_normal_style() {
    line.set_normal_style();
}

int record_config_panel::get(setting which) {
    return current_record_setting(which);
}

// The font-change count from RConfig is returned untouched; the caller later hands it to
// follow_record when the windows take on the record.
int record_config_panel::select_record_for_login(const char *name) {
    const int font_changes = RConfig::select_record_for_login(name);
    // Text shown before the windows follow takes the record's colours, as
    // it would after.
    select_ansi_palette(RConfig::GetFontColorsSetting());
    return font_changes;
}

void record_config_panel::follow_record(int font_changes) {
    RConfig::windows_follow_login(font_changes);
}

void record_config_panel::config_cmd_process(const char *command) {
    window.config_cmd_process(command);
}

void main_window_panel_of::set_title(const char *text) {
    // The title arrives as 8-bit server text and goes through wx_string_from_8bit before the frame
    // takes it.
    frame.SetTitle(wx_string_from_8bit(text));
}

void main_window_panel_of::character_logged_in(const char *name) {
    window.character_logged_in(name);
}

void main_window_panel_of::text_arrived(const char *text, int length, int channel) {
    window.text_arrived(text, length, channel);
}

void main_window_panel_of::refresh_all() {
    // With true, the background is erased as well, so the frame and its children repaint in full.
    frame.Refresh(true);
}

void main_window_panel_of::show_automap() {
    window.place_automap();
}

void main_window_panel_of::do_layout() {
    window.do_layout();
}

void main_window_panel_of::ring_bell() {
    wxBell();
}

void main_window_panel_of::hide_dialogs() {
    window.hide_confirmation_dialogs();
}

void main_window_panel_of::bar_shown_or_hidden() {
    window.request_layout();
}

// Members are built in declaration order, so window and config already exist when stats_bar and
// status_bar are handed references to them. Moving those two members below the bars would hand out
// references to objects not yet constructed.
window_panel_set::window_panel_set(wxFrame &frame, vond_panel_host &host,
                                   const window_panel_widgets &widgets)
    : window(frame, host), config(host), main_output(widgets.main_output),
      popups(widgets.popup_manager), channel(widgets.channel_window),
      automap(widgets.automap, host), group(widgets.group_display),
      stats_bar(widgets.stats_bar, window), status_bar(widgets.status_bar, window, config),
      hint_buttons(widgets.hint_buttons), fkeys(widgets.fkey_buttons),
      directions(widgets.direction_buttons), input_line(widgets.line_edit) {}
