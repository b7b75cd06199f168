/*
 * Builds, runs and tears down the main window. The constructor makes the timers and hosts, then
 * the child windows in a fixed order. It then starts the session, applies all settings, starts the
 * timers and connects. OnTimer is the 20 ms heartbeat: it runs the network pass, the text output,
 * pending settings work, queued client messages, the browser queue and the exit countdown, then
 * lets the tick scheduler set the next firing. request_exit sets a ten-tick countdown; end_program
 * runs on its ninth tick and _exit on its tenth. The destructor keeps each host alive while
 * children may still call it.
 */
#include "client/main_window.h"

#include <unistd.h>

#include <cstdio>

#include <wx/dcclient.h>
#include <wx/menu.h>

#include "client/browser_url_queue.h"
#include "client/client_fonts.h"
#include "client/client_themes.h"
#include "client/confirmation_dialogs.h"
#include "client/main_window_input.h"
#include "client/main_window_tick.h"
#include "client/menu_items.h"
#include "client/popup_manager.h"
#include "client/rconfig.h"
#include "client/refused_folders.h"
#include "client/settings_application.h"
#include "client/settings_table.h"
#include "client/socket_helper.h"
#include "client/tick_scheduler.h"
#include "client/window_display_host.h"
#include "display/automap_window.h"
#include "display/embedded_window.h"
#include "display/find_bar.h"
#include "display/group_display.h"
#include "display/input_window.h"
#include "display/main_display.h"
#include "display/panel_manager.h"
#include "display/screen_image.h"
#include "display/stats_bar.h"
#include "display/text_control.h"
#include "display/window_utils.h"
#include "net/main_loop.h"
#include "runtime/browser_launch.h"
#include "runtime/debug_log.h"
#include "runtime/time_util.h"
#include "sound/audio_output.h"
#include "sound/soundpack_updater.h"

// The constructor sets g_mw. The destructor clears it only while it still points at this window.
vond_mw *g_mw = nullptr;
int32_t mw_constructed = 0;
int client_exit_status = 0;

// clang-format off
wxBEGIN_EVENT_TABLE(vond_mw, vond_frame)
    EVT_MENU_RANGE(menu_id_connect, menu_id_last_command, vond_mw::on_menu_command)
    EVT_TIMER(main_timer_id, vond_mw::OnTimer)
    EVT_TIMER(ping_timer_id, vond_mw::send_ping)
    EVT_TIMER(autosave_timer_id, vond_mw::autosave)
    EVT_SIZE(vond_mw::OnResize)
    EVT_SET_FOCUS(vond_mw::OnSetFocus)
    EVT_CLOSE(vond_mw::OnClose)
    EVT_PAINT(vond_mw::repaint_handler)
    EVT_ERASE_BACKGROUND(vond_mw::erase_background)
    EVT_MOUSE_EVENTS(vond_mw::mouse_handler)
wxEND_EVENT_TABLE()
    // clang-format on

    vond_mw::vond_mw(const wxString &title, const wxPoint &position, const wxSize &size)
    : vond_frame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE) {
    main_timer = new wxTimer(this, main_timer_id);
    autosave_timer = new wxTimer(this, autosave_timer_id);
    ping_timer = new wxTimer(this, ping_timer_id);
    // The scheduler gets the main timer and a callback that builds a timer event and calls
    // OnTimer, so a tick it triggers takes the same path as a timer event.
    tick_driver = new tick_scheduler(main_timer, [this] {
        wxTimerEvent event(*main_timer);
        OnTimer(event);
    });
    exit_countdown = 0;
    pending_text.clear();
    settings_dirty = 0;
    connection = nullptr;
    session_state = session_not_logged_in;
    g_mw = this;
    // The display host and the settings application are made before any child, because the
    // children are made with them.
    display_host = new vond_window_display_host(*this, session_state);
    settings_application = new vond_settings_application(settings_window{
        *this, *this, session_state, theme_pending, settings_dirty, main_output, input_window,
        channel_window, popup_manager, automap, group_display, stats_bar, status_bar,
        direction_buttons, hint_buttons, fkey_buttons, channel_bar, popup_bar});
    set_settings_listener(settings_application);
    set_display_sound_player(play_display_sound_on_mixer);
    // Start-up has made a record current; a window made without one (a
    // test) gets the blank default, so the settings read as for a new
    // character.
    current_config();

    // Child windows are created here, in their fixed order, as each panel
    // comes to exist; until then the pointers stay null and every use is
    // guarded.
    create_input_window();
    create_main_output();
    create_find_bar();
    create_button_panels();
    create_automap();
    create_bars();
    create_channel_window();
    create_popup_manager();
    create_dialogs();
    // Runs once every child exists, so each created panel receives the settings.
    settings_application->push_all();

    build_menu_bar();
    create_live_view();
    create_screen_reader();
    SetBackgroundColour(*wxBLACK);
    focus_input_window();
    // Set only after the children and the menu bar exist. OnTimer and OnResize return early until
    // then.
    mw_constructed = 1;

    // The session takes its panels from the children made above.
    start_session();
    // Every menu item, panel, theme and the palette from the record; then
    // the first layout.
    sync_all_settings();
    // Runs now, so the first layout and re-theme happen before the first tick.
    run_pending_settings_work();

    // The tick runs every 20 ms, the ping every 15 s and the autosave every 300 s.
    main_timer->Start(20);
    ping_timer->Start(15000);
    autosave_timer->Start(300000);

    // When audio is enabled but cannot start, both the setting and its menu check are turned off.
    if (system_config().system_audio_enable && !start_audio()) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Warning in vond_mw::delayed_initialization() - unable to "
                                     "open audio path.  Disabling in config.\n");
        set_system_audio(0);
        set_menu_item_checked(menu_id_system_audio, 0);
    }

    // Connecting is the last step, taken once the timers, panels and settings are all in place.
    connect(0);
}

vond_mw::~vond_mw() {
    // Teardown runs in this order: the screen reader and the session end first, then the line edit
    // is cut off from input_host, which is deleted only after that.
    destroy_screen_reader();
    end_session();
    // The last text, while the main output still holds it.
    log.follow(nullptr);
    // The line edit goes with the children, after this body: it must not
    // reach a host already gone.
    if (input_window) input_window->line_edit.set_host(nullptr);
    delete input_host;
    input_host = nullptr;
    destroy_button_panels();
    destroy_channel_window();
    destroy_popup_manager();
    delete background_screen;
    delete background_image;
    background_screen = nullptr;
    background_image = nullptr;
    // tick_driver goes before main_timer, which it was given.
    delete tick_driver;
    tick_driver = nullptr;
    delete ping_timer;
    delete autosave_timer;
    delete main_timer;
    ping_timer = autosave_timer = main_timer = nullptr;
    // If another window has become g_mw, that registration is left alone.
    if (g_mw == this) {
        g_mw = nullptr;
        mw_constructed = 0;
    }
    // The children go while the host they call is still there; what they
    // ask on the way gets a window's answers without a session.
    if (settings_listener() == settings_application) set_settings_listener(nullptr);
    display_host->detach();
    DestroyChildren();
    // The settings application and display host are deleted only after DestroyChildren, since the
    // children were handed them.
    delete settings_application;
    delete display_host;
}

void vond_mw::OnTimer(wxTimerEvent &) {
    // A timer event that arrives before construction has finished is logged and dropped.
    if (!mw_constructed) {
        if (debug_log_level > 1)
            vond_client_debug_printf("vond_mw::OnTimer() - constructor not finished?\n");
        return;
    }
    // A focus request made between ticks is served once, here.
    if (focus_request) {
        focus_input_window();
        focus_request = 0;
    }
    begin_text_tick();
    // The network pass runs between beginning the text tick and catching up, so text that arrives
    // this tick is shown in the same tick.
    vond_server_main_loop_pass();
    catch_up_text();
    follow_review();
    vond_embedded_window::tick_animations(20);
    // Settings changed since the last tick: one layout, one report.
    run_pending_settings_work();
    // A new uuid since the last tick: one save, however many came.
    save_system_config_if_changed();
    // Folder notices are queued before the pending text is printed, so they show this tick. The
    // log's notice is queued after it, so it shows on the next tick.
    const std::string folder_notices = take_unshown_folder_notices();
    if (!folder_notices.empty()) append_pending_text(folder_notices.c_str());
    if (pending_text_flag) {
        begin_client_message();
        print(pending_text.text());
        refresh_main_output();
        pending_text_flag = 0;
        pending_text.clear();
    }
    if (browser_url_queued) {
        // The flag is cleared before the launch. A failed launch only queues client text, which
        // prints on the next tick.
        browser_url_queued = 0;
        launch_browser(browser_url);
    }
    flush_prompt();
    end_text_tick();
    if (find_bar) find_bar->text_arrived();
    const std::string log_notice = log.tick();
    if (!log_notice.empty()) append_pending_text(log_notice.c_str());
    attention.tick(this);

    // This check applies only while no countdown runs. The updater's failure status becomes the
    // process status and starts the full ten-tick countdown.
    if (exit_countdown == 0 && vond_soundpack::updater_exit_status()) {
        // The updater thread cannot end the process safely itself.
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "vond_mw - the sound pack's manifest could not be saved, exiting.\n");
        client_exit_status = vond_soundpack::updater_exit_status();
        exit_countdown = exit_countdown_ticks;
    }
    if (exit_countdown > 0) {
        exit_countdown--;
        if (exit_countdown == 0) {
            if (debug_log_level > 1) vond_client_debug_printf("vond_mw::shutdown - exit forced.\n");
            // _exit does not flush C streams, so every stream is flushed first.
            fflush(nullptr);
            _exit(client_exit_status);
        }
        // On the ninth tick, with one tick left, the orderly end runs: audio, popups, settings,
        // then Destroy.
        if (exit_countdown == 1) end_program();
    }
    // Every tick ends by letting the scheduler set when main_timer fires next.
    schedule_next_tick(*this);
}

void vond_mw::end_program() {
    if (debug_log_level > 1) vond_client_debug_printf("vond_mw::shutdown - requested exit\n");
    release_audio();
    destroy_popups();
    save_settings();
    Destroy();
}

void vond_mw::send_ping(wxTimerEvent &) {
    send_ping();
}

void vond_mw::send_ping() {
    // Pings are sent only while playing. ping_sent_time is taken right after the send so the reply
    // can measure the round trip.
    if (session_state != session_playing) return;
    send_command("rcping");
    ping_sent_time = vond_gettimeofday_useconds();
}

void vond_mw::autosave(wxTimerEvent &) {
    autosave();
}

void vond_mw::autosave() {
    // Popup positions are taken before save_settings writes the configuration.
    if (popup_manager) popup_manager->save_positions();
    save_settings();
}

void vond_mw::OnResize(wxSizeEvent &event) {
    // Same guard as OnTimer: a resize that arrives during construction is ignored.
    if (!mw_constructed) {
        if (debug_log_level > 1)
            vond_client_debug_printf("vond_mw::OnResize() - windows bug triggered, constructor "
                                     "not yet finished.  Ignoring.\n");
        return;
    }
    (void)event;
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    // A size equal to the last one handled causes no layout. Example: two 800x600 events lead to
    // one layout.
    if (width == last_client_width && height == last_client_height) {
        if (debug_log_level > 1)
            vond_client_debug_printf("vond_mw::OnResize() - ignoring double resize.\n");
        return;
    }
    // A zero width or height is not stored, so the layout below runs with the previous size.
    if (width && height) {
        last_client_width = width;
        last_client_height = height;
    }
    do_layout();
    Refresh(true);
}

void vond_mw::apply_theme(int rebuild_background) {
    switch_themes();
    // The background is forced to rebuild only when asked and once it exists. Otherwise the
    // rebuild_background(0) at the start of do_layout brings it up to date.
    if (rebuild_background && background_image) this->rebuild_background(1);
    rebuild_button_images();
    if (channel_bar) channel_bar->rebuild_images();
    if (popup_bar) popup_bar->rebuild_images();
    if (automap) automap->theme_changed();
    if (stats_bar) stats_bar->theme_changed();
    // Its frame takes the outline colour too.
    if (group_display) group_display->redraw();
    if (input_window) input_window->redraw();
    do_layout();
    Refresh(true);
}

void vond_mw::OnSetFocus(wxFocusEvent &) {
    focus_input_window();
}

void vond_mw::focus_input_window() {
    if (input_window) input_window->SetFocus();
}

void vond_mw::OnClose(wxCloseEvent &event) {
    // A close that can be vetoed is refused and handed to verify_program_exit, unless the
    // countdown stands at 1.
    if (exit_countdown != 1 && event.CanVeto()) {
        event.Veto();
        verify_program_exit();
        return;
    }
    // Otherwise popups and settings are saved and the server loop is finished before the window is
    // destroyed.
    destroy_popups();
    save_settings();
    vond_server_main_finish();
    Destroy();
}

void vond_mw::create_main_output() {
    // The output target, text_output and the log all follow the new main output; the log follows
    // its line store until the destructor stops it.
    main_output = new vond_main_display(this, *display_host, wxID_ANY, "");
    output_target = main_output;
    text_output.attach(main_output);
    log.follow(&main_output->textctrl->lines());
    if (text_font) main_output->set_font(text_font);
}

void vond_mw::create_dialogs() {
    newbie_quit_dialog = new vond_newbie_quit_dialog(this, *this);
    save_quit_dialog = new vond_save_quit_dialog(this, *this);
    pgm_exit_dialog = new vond_pgm_exit_dialog(this, *this);
    newbie_disconnect_dialog = new vond_newbie_disconnect_dialog(this, *this);
    disconnect_dialog = new vond_disconnect_dialog(this, *this);
}

void vond_mw::verify_program_exit() {
    if (debug_log_level > 1) vond_client_debug_printf("vond_mw::verify_program_exit()\n");
    // There are three cases. A connected new character gets the newbie quit dialog. A player in
    // play has "quit -check" run as the client's own command and gets the exit dialog. Anything
    // else starts the countdown at once.
    if (is_connected() && session_state == session_new_character) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "vond_mw::verify_program_exit() - raising dialog for newbie create mode\n");
        wx_center_on_parent(this, newbie_quit_dialog);
    } else if (is_connected() && session_state == session_playing) {
        process_command_line("quit -check", 0, command_from_client);
        wx_center_on_parent(this, pgm_exit_dialog);
    } else {
        request_exit();
    }
}

void vond_mw::verify_disconnect() {
    if (debug_log_level > 1) vond_client_debug_printf("vond_mw::verify_disconnect\n");
    // When not connected there is nothing to confirm.
    if (!is_connected()) return;
    if (session_state == session_new_character)
        wx_center_on_parent(this, newbie_disconnect_dialog);
    else
        wx_center_on_parent(this, disconnect_dialog);
}

void vond_mw::menu_file_save_and_quit() {
    if (debug_log_level > 1) vond_client_debug_printf("vond_mw::menu_file_save_and_quit()\n");
    // This follows the same three cases as verify_program_exit, but a player in play gets the
    // save-and-quit dialog and no command is sent.
    if (is_connected() && session_state == session_new_character)
        wx_center_on_parent(this, newbie_quit_dialog);
    else if (is_connected() && session_state == session_playing)
        wx_center_on_parent(this, save_quit_dialog);
    else
        request_exit();
}

void vond_mw::hide_confirmation_dialogs() {
    wxWindow *dialogs[] = {newbie_quit_dialog, save_quit_dialog, pgm_exit_dialog,
                           newbie_disconnect_dialog, disconnect_dialog};
    // Null entries are skipped, and only dialogs that are shown are hidden.
    for (wxWindow *dialog : dialogs)
        if (dialog && dialog->IsShown()) dialog->Hide();
}

void vond_mw::erase_background(wxEraseEvent &) {
    // The paint handler covers the whole area.
}

void vond_mw::send_command(const char *line) {
    // With no connection manager the command is dropped silently; write_raw_data below does the
    // same.
    if (connection) connection->send_command(line);
}

void vond_mw::write_raw_data(const char *data, int length) {
    if (connection) connection->write_raw_data(data, length);
}

int vond_mw::is_connected() {
    return connection ? connection->is_connected() : 0;
}

void vond_mw::append_pending_text(const char *text) {
    pending_text.append(text);
    // The flag makes the next tick print the queued text as a client message.
    pending_text_flag = 1;
}

void vond_mw::request_exit() {
    if (debug_log_level > 1) vond_client_debug_printf("vond_mw system_shutdown_handler.\n");
    // Calling this again restarts the countdown at ten ticks.
    exit_countdown = exit_countdown_ticks;
}

void system_shutdown_handler() {
    if (g_mw)
        g_mw->request_exit();
    else if (debug_log_level > 1)
        vond_client_debug_printf("vond_mw system_shutdown_handler.\n");
}

int vond_mw::launch_browser(const char *url) {
    // When the launch fails, the URL is queued as client text so it can be opened by hand, and 0
    // is returned.
    if (vond_http_fork(url)) return 1;
    append_pending_text("\n\n");
    append_pending_text("Sorry, but I can't seem invoke the FireFox browser.  This is the only "
                        "browser I currently trust.\n");
    append_pending_text("You can try to get to the link manually by going to:\n");
    append_pending_text("\n");
    append_pending_text(url);
    append_pending_text("\n\n");
    return 0;
}

main_window_layout::children vond_mw::layout_children() {
    main_window_layout::children c;
    c.input_window = input_window;
    c.main_output = main_output;
    c.group_display = group_display;
    c.stats_bar = stats_bar;
    c.status_bar = status_bar;
    c.automap = automap;
    c.automap_frame = automap_frame;
    c.fkey_buttons = fkey_buttons;
    c.direction_buttons = direction_buttons;
    c.hint_buttons = hint_buttons;
    c.popup_bar = popup_bar;
    c.channel_bar = channel_bar;
    c.find_bar = find_bar;
    // The layout also learns whether a character is in play.
    c.playing = session_state == session_playing;
    return c;
}

void vond_mw::do_layout() {
    // Counts every layout pass, including those that come from resizes and theme changes.
    layout_count++;
    rebuild_background(0);
    window_layout.do_layout(layout_children(), last_client_width, last_client_height);
    // The layout returns the output to its newest text; an open find keeps
    // its match in view.
    if (find_bar) find_bar->show_match_again();
}

void vond_mw::place_automap() {
    window_layout.place_automap(layout_children());
}

void vond_mw::place_group_display() {
    window_layout.place_group_display(layout_children());
}

void vond_mw::show_automap() {
    window_layout.show_automap(layout_children());
}

int vond_mw::docked_map_in_side_column() {
    return main_window_layout::docked_map_in_side_column(layout_children());
}

void vond_mw::save_settings() {
    // The configuration records are written first, then what keeping holds.
    save_system_config();
    keeping.save();
}
