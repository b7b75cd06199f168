/*
 * Starts game connections and turns their progress into text in the main output. start() resets
 * the hint buttons and announces the connect before checking for a manager. It reports a missing
 * host or packet link password with where to set it, then asks the manager for a text-mode or
 * packet-mode connect. Status reports from the socket helper become messages, and in packet mode
 * an identification line is sent after a successful login. disconnect() and show_disconnected()
 * return the window to its offline state and zero the session_state integer that the owner shares
 * by reference.
 */
#include "client/session_controller.h"

#include "client/client_version.h"
#include "client/connection_file.h"
#include "client/game_settings.h"
#include "client/rconfig.h"
#include "client/session_panels.h"
#include "client/tag_dispatcher.h"
#include "runtime/debug_log.h"
#include "runtime/config_path.h"
#include "runtime/fixed_string.h"

session_controller::session_controller(session_panels &panels, tag_dispatcher &dispatcher,
                                       int32_t &session_state)
    : panels(panels), dispatcher(dispatcher), session_state(session_state) {}

// Scrolling is unlocked so the message is seen, and colour pair (0, '7') is set before the blank
// line that sets it apart from game text.
void session_controller::begin_client_message() {
    text_display_panel *main = panels.main_output;
    main->unlock_scrolling();
    main->set_text_color(0, '7');
    main->add_text("\n");
}

void session_controller::print(const char *text) {
    panels.main_output->add_text(text);
}

// For example, ("game server host", "game_server_host", "QUELLMOOR_HOST") prints "No game server
// host is set: put it in <game_server_host> in <path> (see the README), or set QUELLMOOR_HOST."
void session_controller::print_missing_setting(const char *what, const char *element,
                                               const char *variable) {
    vond_fixed_string line;
    line.append("No ");
    line.append(what);
    line.append(" is set: put it in <");
    line.append(element);
    line.append("> in ");
    vond_fixed_string path;
    // When the configuration path cannot be formed, the bare connection file name is shown
    // instead.
    if (vond_client_config_file_path(connection_file_name, &path))
        line.append(path.text());
    else
        line.append(connection_file_name);
    line.append(" (see the README), or set ");
    line.append(variable);
    line.append(".\n");
    print(line.text());
}

int session_controller::connect(int port) {
    return start(port, 0);
}

int session_controller::connect_text_mode(int port) {
    return start(port, 1);
}

// The hints are reset and "Connecting" is printed before the manager check, so the text appears
// even when 0 is returned for lack of a manager.
int session_controller::start(int port, int text_mode) {
    panels.hint_buttons->reset();
    begin_client_message();
    print("\n");
    print("Connecting to server...\n");
    if (!manager) return 0;
    // connect(0) and connect(-1) both use the configured game server port.
    if (port <= 0) port = game_server_port();
    const char *host = game_server_host();
    // An empty host is only reported; the connect is still attempted with it.
    if (!*host) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in vond_mw::connect(), no game server host is set "
                                     "(QUELLMOOR_HOST).\n");
        print_missing_setting("game server host", "game_server_host", "QUELLMOOR_HOST");
    }
    // The password is checked only for packet mode, since text mode does not use it.
    if (!text_mode && !*packet_link_password())
        print_missing_setting("packet link password", "packet_link_password", "QUELLMOOR_PASSWORD");
    // Read before the start call, because that call may itself create the connection.
    int had_connection = manager->has_connection();
    int rc = text_mode ? manager->start_text_connect(host, port)
                       : manager->start_packet_connect(host, port);
    // A connection under way is left alone; only a name that did not
    // resolve ends in the offline display.
    if (rc == 0 && !had_connection) {
        // There is no connection here, so this only shows the offline display with the lookup
        // message.
        disconnect("Unable to look up address for game server.");
        panels.main_output->refresh_display();
    }
    return rc;
}

void session_controller::disconnect(const char *reason) {
    if (manager && manager->has_connection())
        manager->close_connection(reason);
    else
        show_disconnected(reason);
}

void session_controller::socket_update_start_connection_status(socket_helper *from, int status) {
    if (debug_log_level > 1)
        vond_client_debug_printf(
            "vond_mw::socket_update_start_connection_status() got status %d.\n", status);
    // Status 1 means the connect failed, 2 that it succeeded, 3 that authentication failed and 4
    // that it succeeded; any other value is ignored.
    switch (status) {
    case 1: {
        if (debug_log_level > 1) vond_client_debug_printf("connect status failed\n");
        print("Unable to connect to remote server.\n");
        // from may be null; the certificate sentence is printed only when the helper names a
        // refusal.
        const char *refused = from ? from->certificate_failure() : nullptr;
        if (refused) {
            vond_fixed_string line;
            line.append("The server's certificate was refused: ");
            line.append(refused);
            line.append(".\n");
            print(line.text());
        }
        print("Please check your network connection.\n");
        break;
    }
    case 2:
        if (debug_log_level > 1) vond_client_debug_printf("connect status success\n");
        break;
    case 3:
        if (debug_log_level > 1) vond_client_debug_printf("connect status auth failed\n");
        print("Sorry, remote server appears to be broken.\n");
        print("Please try again later.\n");
        // The hint only where the password was what failed: a server that
        // never answered says nothing about it.
        if (from && from->password_refused())
            print("The server refused the login (the packet link password setting may be "
                  "wrong).\n");
        break;
    case 4:
        if (debug_log_level > 1) vond_client_debug_printf("connect status auth success\n");
        // Only packet mode gets the "_rClient <uuid> <version>" line; text mode sends nothing.
        if (from && from->is_packet_mode()) {
            vond_fixed_string line;
            line.append("_rClient ");
            line.append(client_uuid());
            line.append(" ");
            line.append(QUELLMOOR_CLIENT_VERSION);
            from->send_command(line.text());
        }
        panels.main_output->refresh_display();
        // History set 1 is used while logged in; show_disconnected switches back to 0.
        panels.input_line->set_history_set(1);
        break;
    default:
        break;
    }
}

void session_controller::show_disconnected(const char *reason) {
    // A login still waiting for the window comes first, as it came first.
    dispatcher.finish_login();
    panels.input_line->set_history_set(0);
    // A password prompt ends with its connection: what is typed offline or in
    // the next session is echoed and kept again.
    panels.input_line->set_normal_style();
    panels.window->hide_dialogs();
    // The owner sees 0 through the shared reference once the session is over.
    session_state = 0;
    panels.window->set_title("Quellmoor");

    panels.window->show_automap();
    panels.fkeys->set_active(0);
    panels.status_bar->reset_and_hide();
    panels.stats_bar->reset();
    panels.group->reset_and_hide();

    text_display_panel *main = panels.main_output;
    main->set_text_color(0, '7');
    main->add_text("\n");
    main->add_text("\n");
    // A null reason is printed as "(null)" rather than passed on.
    main->add_text(reason ? reason : "(null)");
    main->add_text("\n");
    main->add_text("\n");
    main->add_text("To log in again, type '");
    main->set_text_color(1, '3');
    main->add_text("connect");
    main->set_text_color(0, '7');
    main->add_text("' or use the ");
    main->set_text_color(1, '3');
    main->add_text("File / Connect");
    main->set_text_color(0, '7');
    main->add_text(" menu option.\n");
    main->add_text("\n");
    main->refresh_display();

    panels.directions->disable_all();
    panels.hint_buttons->reset();
    // Set after the reset so that only Connect (button 1) and Quit (button 12) remain offline.
    panels.hint_buttons->set_button(1, "Connect", "connect");
    panels.hint_buttons->set_button(12, "Quit", "quit");
    panels.automap->reset();
    // The popups go, and with them every route of text into them.
    dispatcher.destroy_popups();

    // Runs last, after every panel has been hidden or reset, so the layout is computed for the
    // offline state.
    panels.window->do_layout();
    panels.window->refresh_all();
}
