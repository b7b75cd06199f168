#include "client/telnet_protocol_parser.h"

#include <cstring>

#include "runtime/debug_log.h"
#include "runtime/fixed_string.h"

namespace {

enum : uint8_t {
    byte_nul = 0,
    byte_bel = 7,
    byte_cr = 13,
    telnet_will = 251,
    telnet_wont = 252,
    telnet_do = 253,
    telnet_dont = 254,
    telnet_iac = 255,
    telnet_option_echo = 1,
};

// Bytes that end a run of plain text in state 1, per mode.
struct special_byte_table {
    bool tagged[256];
    bool plain[256];
    special_byte_table() : tagged(), plain() {
        const uint8_t ends_text[] = {byte_nul, byte_bel, telnet_iac};
        for (uint8_t b : ends_text)
            tagged[b] = plain[b] = true;
        tagged[uint8_t(';')] = true;
    }
};
const special_byte_table special_bytes;

} // namespace

// The call's pending plain text; handed on at 10000 bytes, before a tag or
// telnet command and at the end of the call, so text never waits.
struct telnet_protocol_parser::text_batch {
    explicit text_batch(telnet_parser_sink *sink) : sink(sink) {}
    void flush() {
        if (count > 0) sink->display_socket_data(buffer, count);
        count = 0;
    }
    void add(char c) {
        buffer[count++] = c;
        if (count >= text_chunk_size) flush();
    }
    void add_run(const char *bytes, int run) {
        while (run > 0) {
            int room = text_chunk_size - count;
            int piece = run < room ? run : room;
            memcpy(buffer + count, bytes, piece);
            count += piece;
            bytes += piece;
            run -= piece;
            if (count >= text_chunk_size) flush();
        }
    }

    telnet_parser_sink *sink;
    int count = 0;
    char buffer[text_chunk_size + 1];
};

telnet_protocol_parser::telnet_protocol_parser(telnet_parser_sink *sink) : sink(sink) {
    reset();
}

void telnet_protocol_parser::reset() {
    state = state_text;
    command = 0;
    start_name[0] = 0;
    end_name[0] = 0;
    data[0] = 0;
    length = 0;
}

void telnet_protocol_parser::clear_names() {
    start_name[0] = 0;
    end_name[0] = 0;
    length = 0;
}

bool telnet_protocol_parser::handle_telnet_byte(uint8_t b, text_batch &text, bool text_mode) {
    switch (state) {
    case state_text:
        if (b == telnet_iac) {
            text.flush();
            state = state_after_iac;
        } else if (b == byte_bel) {
            sink->ring_bell();
        } else if (b != byte_nul) {
            text.add(char(b));
        }
        return true;
    case state_after_iac:
        command = b;
        // IAC IAC and two-byte commands (subnegotiation start, go ahead ...)
        // are dropped whole.
        if (b == telnet_will || b == telnet_wont || b == telnet_do || b == telnet_dont)
            state = state_option;
        else
            state = state_text;
        return true;
    case state_option:
        if (b == telnet_option_echo) {
            text.flush();
            // A standard telnet server asks for a password with WILL ECHO
            // (it echoes, so we must not) and ends it with WONT ECHO.
            if (command == telnet_dont || (text_mode && command == telnet_will))
                sink->input_echo_off();
            else if (command == telnet_do || (text_mode && command == telnet_wont))
                sink->input_echo_on();
        }
        state = state_text;
        return true;
    default:
        return false;
    }
}

void telnet_protocol_parser::handle_semicolon_byte(uint8_t b, text_batch &text, const char *input,
                                                   int input_length) {
    if (b == ';') {
        text.add(';');
        state = state_text;
    } else if (b == 's' || b == 't') {
        if (start_name[0] && debug_log_level > 1)
            vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_text(), "
                                     "double start tags?  Previous was '%s'.\n",
                                     start_name);
        clear_names();
        state = b == 's' ? state_start_name : state_dataless_name;
    } else if (b == 'e') {
        if (debug_log_level > 1) {
            if (end_name[0])
                vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_"
                                         "text(), double end tags?  Previous was '%s'.\n",
                                         end_name);
            if (!start_name[0])
                vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_"
                                         "text(), end tag '%s' without start tag.\n",
                                         end_name);
        }
        end_name[0] = 0;
        length = 0;
        state = state_end_name;
    } else {
        if (debug_log_level > 1) {
            vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_text(), "
                                     "semicolon found?\n");
            // The raw input may hold NUL bytes and has no terminator.
            vond_fixed_string copy;
            for (int i = 0; i < input_length && i < vond_fixed_string::capacity - 1; i++)
                copy.append_char(input[i]);
            vond_client_debug_printf("Current string data ->%s<-\n", copy.text());
        }
        text.add(';');
        text.add(char(b));
        state = state_text;
    }
}

void telnet_protocol_parser::process_tagged_rx_text(const char *bytes, int count) {
    sink->begin_socket_data();
    text_batch text(sink);
    const uint8_t *in = reinterpret_cast<const uint8_t *>(bytes);
    if (!bytes || count < 0) count = 0;

    for (int i = 0; i < count; i++) {
        uint8_t b = in[i];
        switch (state) {
        case state_text: {
            // Runs of ordinary text are copied in one piece.
            int end = i;
            while (end < count && !special_bytes.tagged[in[end]])
                end++;
            if (end > i) {
                text.add_run(bytes + i, end - i);
                i = end - 1;
                continue;
            }
            if (b == ';') {
                text.flush();
                state = state_after_semicolon;
            } else {
                handle_telnet_byte(b, text, false);
            }
            break;
        }
        case state_after_iac:
        case state_option:
            handle_telnet_byte(b, text, false);
            break;
        case state_after_semicolon:
            handle_semicolon_byte(b, text, bytes, count);
            break;
        case state_start_name:
            if (b == ';') {
                state = state_data;
                length = 0;
            } else if (length >= max_name_length) {
                if (debug_log_level > 1)
                    vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_"
                                             "text(), dcs tag '%s' too long?\n",
                                             start_name);
                clear_names();
                state = state_text;
            } else {
                start_name[length++] = char(b);
                start_name[length] = 0;
            }
            break;
        case state_data:
            if (b == ';') {
                data[length] = 0;
                sink->process_tagged_data(start_name, data, length);
                state = state_after_semicolon;
            } else if (b == byte_cr) {
                // Dropped: handlers see LF line ends only.
            } else if (length >= max_data_length) {
                if (debug_log_level > 1)
                    vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_"
                                             "text(), tagged data was too long, discarding.\n");
                // The start name stays, so the next tag warns about it.
                data[0] = 0;
                end_name[0] = 0;
                length = 0;
                state = state_text;
            } else {
                data[length++] = char(b);
            }
            break;
        case state_end_name:
            if (b == ';') {
                state = state_text;
                if (strcmp(end_name, start_name) != 0 && debug_log_level > 1)
                    vond_client_debug_printf("Warning telnet_protocol_parser::process_tagged_rx_"
                                             "text(), dce tag '%s' does not match dcs tag '%s'.\n",
                                             end_name, start_name);
                clear_names();
            } else if (length >= max_name_length) {
                if (debug_log_level > 1)
                    vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_"
                                             "text(), dce tag '%s' too long?\n",
                                             end_name);
                end_name[0] = 0;
                length = 0;
                state = state_text;
            } else {
                end_name[length++] = char(b);
                end_name[length] = 0;
            }
            break;
        case state_dataless_name:
            if (b == ';') {
                data[0] = 0;
                sink->process_tagged_data(start_name, data, 0);
                start_name[0] = 0;
                length = 0;
                state = state_text;
            } else if (length >= max_name_length) {
                if (debug_log_level > 1)
                    vond_client_debug_printf("Warning in telnet_protocol_parser::process_tagged_rx_"
                                             "text(), dct tag '%s' too long?\n",
                                             start_name);
                clear_names();
                state = state_text;
            } else {
                start_name[length++] = char(b);
                start_name[length] = 0;
            }
            break;
        default:
            // Only reachable through a corrupted state; start over cleanly.
            reset();
            break;
        }
    }
    text.flush();
    sink->end_socket_data();
}

void telnet_protocol_parser::process_rx_text(const char *bytes, int count) {
    sink->begin_socket_data();
    text_batch text(sink);
    const uint8_t *in = reinterpret_cast<const uint8_t *>(bytes);
    if (!bytes || count < 0) count = 0;
    // A connection switched from packet mode mid-tag starts over in text.
    if (state != state_text && state != state_after_iac && state != state_option) reset();

    for (int i = 0; i < count; i++) {
        if (state == state_text) {
            int end = i;
            while (end < count && !special_bytes.plain[in[end]])
                end++;
            if (end > i) {
                text.add_run(bytes + i, end - i);
                i = end - 1;
                continue;
            }
        }
        handle_telnet_byte(in[i], text, true);
    }
    text.flush();
    sink->end_socket_data();
}
