// vond_mw's command line: every line to the game passes through
// process_command_line, which hands it to the client_command_dispatcher with
// the main window as its target.
#include "client/main_window.h"
#include "client/screen_reader_mode.h"

#include <ctime>

#include "client/client_commands.h"
#include "client/main_window_session.h"
#include "client/rconfig.h"
#include "display/main_display.h"

namespace {

// The dispatcher's view of the main window.
class main_window_target : public client_command_target {
  public:
    // Holds only a reference to the window; each target lives on the stack for one dispatcher
    // call, so the window always outlives it.
    explicit main_window_target(vond_mw &window) : mw(window) {}

    int is_connected() override { return mw.is_connected(); }
    // Only session_playing counts as playing; a connected window in any other session state
    // reports 0.
    int is_playing() override { return mw.session_state == session_playing; }
    void send_command(const char *line) override { mw.send_command(line); }
    void connect(int port) override { mw.connect(port); }
    void connect_text_mode(int port) override { mw.connect_text_mode(port); }
    void disconnect(const char *reason) override { mw.disconnect(reason); }
    void send_break() override { mw.send_break(); }
    void send_ping() override { mw.send_ping(); }
    void shutdown() override { mw.request_exit(); }

    // These two answers come from RConfig settings, not from the window's own state.
    int local_echo() override { return RConfig::GetLocalEcho(); }
    int cmd_separator() override { return RConfig::GetCmdSeparator(); }
    int input_is_normal_style() override { return mw.is_input_normal_style(); }
    void show_history() override { mw.show_history(); }

    // main_output may be null; the color, fill and debug calls then do nothing.
    void reset_color() override {
        if (mw.main_output) mw.main_output->reset_color();
    }
    void set_text_color(int a, int b) override {
        if (mw.main_output) mw.main_output->set_text_color(a, b);
    }
    void print(const char *text) override { mw.print(text); }
    void refresh_main_output() override { mw.refresh_main_output(); }
    void clear_main_output() override { mw.clear_main_output(); }
    void debug_fill() override {
        if (mw.main_output) mw.main_output->debug_fill();
    }
    void clear_channel_window() override { mw.clear_channel_window(); }
    void show_keyboard_help() override { mw.show_keyboard_help(); }
    void show_about() override { mw.show_about(); }
    void process_tag(const char *tag, const char *data) override {
        mw.process_tagged_data(tag, data);
    }

  private:
    vond_mw &mw;
};

} // namespace

// Stamps last_command_time before anything else, then tells the screen reader about the line
// before dispatching it. The line counts as echoed only when echo is requested and the input is in
// normal style. The third argument also needs a non-empty line and a configured separator: echo 1,
// normal style, "look" with a separator set gives command_sent("look", 1, 1). line must not be
// null, since line[0] is read.
int vond_mw::process_command_line(const char *line, int echo, int origin) {
    last_command_time = time(nullptr);
    if (screen_reader) {
        const int echoed = echo && is_input_normal_style();
        screen_reader->command_sent(line, echoed, echoed && line[0] && RConfig::GetCmdSeparator());
    }
    // A fresh target and dispatcher are built per call, so nothing carries over between command
    // lines.
    main_window_target target(*this);
    return client_command_dispatcher(target).process_command_line(line, echo, origin);
}

void vond_mw::show_client_commands() {
    main_window_target target(*this);
    client_command_dispatcher(target).show_client_commands();
}

void vond_mw::show_debug_state() {
    main_window_target target(*this);
    client_command_dispatcher(target).show_debug_state();
}

void vond_mw::set_debug_level(const char *argument) {
    main_window_target target(*this);
    client_command_dispatcher(target).set_debug_level(argument);
}

void vond_mw::set_debug_filename(const char *argument) {
    main_window_target target(*this);
    client_command_dispatcher(target).set_debug_filename(argument);
}

// Sends the ASCII control byte 0x03, then unlocks the main output.
void vond_mw::send_break() {
    send_command("\x03");
    unlock_main_output();
}

void vond_mw::send_abort() {
    send_command("\x1a");
    unlock_main_output();
}
