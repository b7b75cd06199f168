// vond_mw's game session: connecting, the offline display, and where received
// text and tags go. The work is done by the session controller and the tag
// dispatcher; these methods are the window's face for them.
#include "client/main_window_session.h"

#include <cstring>

#include <wx/utils.h>

#include "client/main_window.h"
#include "client/rconfig.h"
#include "display/toolkit_text.h"

void main_window_panel_of::set_title(const char *text) {
    window.SetTitle(wx_string_from_8bit(text));
}

void main_window_panel_of::refresh_all() {
    window.Refresh(true);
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

void record_config_panel::select_for_login(const char *name) {
    RConfig::select_for_login(name);
}

void record_config_panel::config_cmd_process(const char *command) {
    if (g_mw) g_mw->config_cmd_process(command);
}

main_window_session::main_window_session(vond_mw &window)
    : window_panel(window),
      tags(panels, session_fields{window.session_state, window.login_time, window.ping_sent_time,
                                  window.settings_dirty, window.channel_divert}),
      controller(panels, tags, window.session_state), manager(&controller, &tags) {
    panels.window = &window_panel;
    panels.config = &config_panel;
    controller.manager = &manager;
}

void vond_mw::start_session() {
    session_parts = new main_window_session(*this);
    connection = &session_parts->manager;
}

void vond_mw::end_session() {
    // The connection closes now: no socket may call back into a window that
    // is going.
    connection = nullptr;
    delete session_parts;
    session_parts = nullptr;
}

int vond_mw::connect(int port) {
    return session_parts ? session_parts->controller.connect(port) : 0;
}

int vond_mw::connect_text_mode(int port) {
    return session_parts ? session_parts->controller.connect_text_mode(port) : 0;
}

void vond_mw::disconnect(const char *reason) {
    if (session_parts) session_parts->controller.disconnect(reason);
}

void vond_mw::socket_update_start_connection_status(socket_helper *manager, int status) {
    if (session_parts)
        session_parts->controller.socket_update_start_connection_status(manager, status);
}

void vond_mw::show_disconnected(const char *reason) {
    if (session_parts) session_parts->controller.show_disconnected(reason);
}

void vond_mw::begin_socket_data() {
    if (session_parts) session_parts->tags.begin_socket_data();
}

void vond_mw::end_socket_data() {
    if (session_parts) session_parts->tags.end_socket_data();
}

void vond_mw::display_socket_data(const char *text, int length) {
    if (session_parts) session_parts->tags.display_socket_data(text, length);
}

void vond_mw::process_tagged_data(const char *tag, const char *data, int length) {
    if (!session_parts) return;
    if (data && length < 0) length = int(strlen(data));
    session_parts->tags.process_tagged_data(tag, data, length);
}

void vond_mw::no_such_popup() {
    if (session_parts) session_parts->tags.no_such_popup();
}

void vond_mw::destroy_popups() {
    if (session_parts) session_parts->tags.destroy_popups();
}
