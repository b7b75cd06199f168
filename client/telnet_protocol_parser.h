// telnet_protocol_parser: the byte-at-a-time state machine every byte from the
// game server passes through. It drops the telnet commands it does not use,
// acts on the echo pair, rings the bell, and in packet mode splits the stream
// into plain text and tags. Its state survives between calls, so a tag or a
// telnet command may be split across any number of reads. GUI thread only.
#pragma once

#include <cstdint>

// Where the parser's output goes: the main window's text routing and tag
// dispatcher in the program, a recorder in tests and benchmarks.
class telnet_parser_sink {
  public:
    virtual ~telnet_parser_sink() = default;
    // Bracket every call, so the displays repaint once per received batch.
    virtual void begin_socket_data() = 0;
    virtual void end_socket_data() = 0;
    // A chunk of plain text, at most 10000 bytes (not terminated).
    virtual void display_socket_data(const char *text, int length) = 0;
    // A complete tag: name and data are terminated; data may be empty.
    virtual void process_tagged_data(const char *tag, const char *data, int length) = 0;
    // IAC DONT ECHO / IAC DO ECHO (in text mode also IAC WILL ECHO / IAC WONT
    // ECHO): password style on the input line and back.
    virtual void input_echo_off() = 0;
    virtual void input_echo_on() = 0;
    virtual void ring_bell() = 0;
};

class telnet_protocol_parser {
  public:
    enum {
        state_text = 1,
        state_after_iac = 10,
        state_option = 11,
        state_after_semicolon = 20,
        state_start_name = 21,
        state_end_name = 22,
        state_data = 23,
        state_dataless_name = 30,
    };
    enum {
        max_name_length = 63,
        max_data_length = 14999,
        // Plain text is handed on in chunks of at most this size.
        text_chunk_size = 10000,
    };

    explicit telnet_protocol_parser(telnet_parser_sink *sink);

    // Back to the start state; done at the start of every connection.
    void reset();
    // Packet mode: telnet commands and tags.
    void process_tagged_rx_text(const char *bytes, int length);
    // Text mode: telnet commands only; ';' is ordinary text.
    void process_rx_text(const char *bytes, int length);

    int32_t state;
    uint8_t command;
    char start_name[max_name_length + 2];
    char end_name[max_name_length + 2];
    char data[max_data_length + 1];
    int32_t length;

  private:
    struct text_batch;
    // The telnet states shared by both modes; false when b is not theirs.
    // Text mode also takes WILL/WONT ECHO as the password switch.
    bool handle_telnet_byte(uint8_t b, text_batch &text, bool text_mode);
    void handle_semicolon_byte(uint8_t b, text_batch &text, const char *input, int input_length);
    void clear_names();

    telnet_parser_sink *sink;
};
