// Where the client's lines go: every line for the game passes through the
// main window's command line. Pieces that send lines (the confirmation
// dialogs, the input line's host) are handed this instead of the window.
// GUI thread only.
#pragma once

class command_sink {
  public:
    // origin is a vond_command_origin: only typed lines and the client's own
    // fixed lines run "//" commands.
    virtual int process_command_line(const char *line, int echo, int origin) = 0;
    virtual int is_connected() = 0;
    // The exit countdown, as "//quit" starts it.
    virtual void request_exit() = 0;

  protected:
    ~command_sink() = default;
};
