// vond_mw's game session: connecting, the offline display, and where received
// text and tags go. The work is done by the session controller and the tag
// dispatcher; these methods are the window's face for them.
#include "client/main_window_session.h"

#include <cstring>

#include "client/main_window.h"
#include "client/settings_application.h"
#include "display/input_window.h"

// Members are built in declaration order, each from the ones before it: the widgets into
// window_panels, then panels, then tags with references to the window's session fields, then the
// controller, then the manager. Every widget is dereferenced here, including input_window, so all
// of them must exist before construction.
main_window_session::main_window_session(vond_mw &window)
    : window_panels(
          window, window,
          window_panel_widgets{*window.main_output, *window.popup_manager, *window.channel_window,
                               *window.automap, *window.group_display, *window.stats_bar,
                               *window.status_bar, *window.hint_buttons, *window.fkey_buttons,
                               *window.direction_buttons, window.input_window->line_edit}),
      panels(window_panels.main_output, window_panels.popups, window_panels.channel,
             window_panels.automap, window_panels.group, window_panels.stats_bar,
             window_panels.status_bar, window_panels.hint_buttons, window_panels.fkeys,
             window_panels.directions, window_panels.input_line, window_panels.config,
             window_panels.window),
      tags(panels, session_fields{window.session_state, window.login_time, window.ping_sent_time,
                                  window.settings_dirty, window.channel_divert}),
      controller(panels, tags, window.session_state), manager(&controller, &tags) {
    // The manager is built after the controller, so the controller's link to it can only be set
    // once both exist.
    controller.manager = &manager;
}

void vond_mw::start_session() {
    session_parts = new main_window_session(*this);
    // connection points into session_parts, so it is valid only until end_session deletes them.
    connection = &session_parts->manager;
    if (settings_application)
        settings_application->attach_session(session_parts->panels.status_bar);
}

void vond_mw::end_session() {
    // The connection closes now: no socket may call back into a window that
    // is going.
    connection = nullptr;
    // The settings application is detached before the status bar panel it was given is deleted
    // along with the session parts.
    if (settings_application) settings_application->attach_session(nullptr);
    delete session_parts;
    session_parts = nullptr;
}

int vond_mw::connect(int port) {
    // Returns 0 when there is no session; otherwise it returns the controller's result.
    if (!session_parts) return 0;
    begin_logged_connection();
    return session_parts->controller.connect(port);
}

int vond_mw::connect_text_mode(int port) {
    if (!session_parts) return 0;
    begin_logged_connection();
    return session_parts->controller.connect_text_mode(port);
}

void vond_mw::begin_logged_connection() {
    // A connect while one is under way is refused and starts nothing.
    if (!session_parts->manager.has_connection()) log.new_connection();
}

void vond_mw::disconnect(const char *reason) {
    if (session_parts) session_parts->controller.disconnect(reason);
}

void vond_mw::socket_update_start_connection_status(socket_helper *manager, int status) {
    // This and the forwarders after it do nothing before start_session or after end_session.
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
    // A negative length with non-null data means the data ends at its NUL, so "abc" with -1
    // becomes length 3. Null data is passed on unchanged.
    if (data && length < 0) length = int(strlen(data));
    session_parts->tags.process_tagged_data(tag, data, length);
}

void vond_mw::no_such_popup() {
    if (session_parts) session_parts->tags.no_such_popup();
}

void vond_mw::destroy_popups() {
    if (session_parts) session_parts->tags.destroy_popups();
}
