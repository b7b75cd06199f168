// client_commands: the command-line dispatcher behind
// vond_mw::process_command_line. A line is echoed into the main output, run
// as one of the client's own "//" commands, sent to the server, or (offline)
// read as one of the words connect, ssl and quit. Client commands and offline
// words run only for lines the player typed or the client's own fixed lines;
// a line the server defined is only ever sent. The dispatcher acts through
// client_command_target, which the main window implements. GUI thread only.
#pragma once

#include <string>

// The rule the main output shows under an echoed command, on a line of its
// own (the command separator setting).
extern const std::string command_separator_rule;

// What the dispatcher needs of the main window. Every operation has a
// do-nothing default.
class client_command_target {
  public:
    virtual ~client_command_target() = default;

    virtual int is_connected() { return 0; }
    virtual int is_playing() { return 0; }
    virtual void send_command(const char *) {}
    // A port of 0 means the configured one.
    virtual void connect(int) {}
    virtual void connect_text_mode(int) {}
    virtual void disconnect(const char *) {}
    virtual void send_break() {}
    virtual void send_ping() {}
    // Starts the exit countdown.
    virtual void shutdown() {}

    // The echo settings and the input line's style.
    virtual int local_echo() { return 1; }
    virtual int cmd_separator() { return 1; }
    virtual int input_is_normal_style() { return 1; }
    virtual void show_history() {}

    // The main output: colours as two ANSI codes, e.g. (1, '3') bold yellow.
    virtual void reset_color() {}
    virtual void set_text_color(int, int) {}
    virtual void print(const char *) {}
    virtual void refresh_main_output() {}
    virtual void clear_main_output() {}
    virtual void debug_fill() {}
    virtual void clear_channel_window() {}

    // The Help menu's keyboard help and About text.
    virtual void show_keyboard_help() {}
    virtual void show_about() {}
    // A server tag handled as if received ("icons", "sound", "event").
    virtual void process_tag(const char *, const char *) {}
};

class client_command_dispatcher {
  public:
    explicit client_command_dispatcher(client_command_target &target) : target(target) {}

    // origin is a vond_command_origin. The result: 1 when the line was run or
    // sent, 0 when it was dropped.
    int process_command_line(const char *line, int echo, int origin);

    void show_client_commands();
    void show_debug_state();
    // "//debuglevel": with a number sets the log level, else explains.
    void set_debug_level(const char *argument);
    // "//debugfilename": moves the debug log to another file, falling back to
    // the old one when the new one cannot be opened.
    void set_debug_filename(const char *argument);

  private:
    void echo_line(const char *line);
    // 1 when line was one of the client's own commands.
    int run_client_command(const char *line);
    int run_offline_word(const char *line);
    void show_colorflash_syntax();

    client_command_target &target;
};
