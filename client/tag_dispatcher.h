// tag_dispatcher: what the main window does with the parser's output. Plain
// text goes to the current output target (the main output or a popup) or to
// the channel window; each of the 27 server tags goes to its handler. Numeric
// payloads are parsed and range-checked here; a malformed one is logged and
// ignored. Allocates nothing per tag. GUI thread only.
#pragma once

#include <cstdint>
#include <ctime>

#include "client/session_panels.h"
#include "client/telnet_protocol_parser.h"
#include "runtime/fixed_string.h"

// The main window's session fields that tags change; they stay members of the
// window, the dispatcher only refers to them.
struct session_fields {
    int32_t &session_state;
    time_t &login_time;
    int64_t &ping_sent_time;
    int32_t &settings_dirty;
    int32_t &channel_divert;
};

class tag_dispatcher : public telnet_parser_sink {
  public:
    tag_dispatcher(session_panels &panels, const session_fields &fields);

    void begin_socket_data() override;
    void end_socket_data() override;
    void display_socket_data(const char *text, int length) override;
    void process_tagged_data(const char *tag, const char *data, int length) override;
    void input_echo_off() override;
    void input_echo_on() override;
    void ring_bell() override;

    // Text back to the main output with the apology for an unknown popup.
    void no_such_popup();
    // Text back to the main output and out of the channel window. Called
    // whenever the popups go or the connection ends, so that no text is ever
    // written to a window that no longer exists.
    void reset_output_routing();
    // reset_output_routing, then every popup window is destroyed.
    void destroy_popups();

    // Inside a batch of received data a login does the record's part at
    // once and leaves the window's part (title, menus, fonts, panels,
    // layout) waiting, so a burst of logins costs the window one update:
    // the one the last login asks for. It is done here, before any other
    // tag or echo change, at the end of the tick and before the offline
    // display. Plain text does not wait for it: it takes the record's
    // colours at once and is re-wrapped when the fonts follow.
    void finish_login();

    // Where plain text goes while not diverted to the channel window: the
    // main output unless a popup took over.
    text_display_panel *output_target() const {
        return popup_target ? popup_target : panels.main_output;
    }

  private:
    void handle_login(const char *data);
    void handle_event(const char *data);
    void handle_hp(const char *data);
    void handle_enemyhp(const char *data);
    void handle_xpp(const char *data);
    void handle_dirs(const char *data);
    void handle_divert(const char *name, int clear_it);
    void handle_undivert();
    void handle_unappend();
    // hint button "b<n>" or F-key "bf<n>"; 0 when the name is neither.
    int handle_button_tag(const char *tag, const char *data);

    session_panels &panels;
    session_fields fields;
    // Between begin_socket_data and end_socket_data.
    int in_batch = 0;
    // A login's window part waits for finish_login; with a name, also the
    // title and the record's menus and fonts (font_change_* bits of every
    // record chosen since).
    int login_waiting = 0;
    int login_record_waiting = 0;
    int login_font_changes = 0;
    vond_fixed_string login_title;
    vond_fixed_string login_name;
    // The popup display text goes to, or NULL for the main output.
    text_display_panel *popup_target = nullptr;
};
