// The test server's script and record formats. A script is a text file of
// commands, one a line, run for every client connection once it is ready:
//   send TEXT          game text to the client (packet 0x1100, or raw in text mode)
//   packet TYPE TEXT   a packet of TYPE (decimal or 0x hex) in packet mode
//   expect TEXT        wait until the client sent a line containing TEXT
//   sleep MS           wait
//   numbered N TEXT    N lines of game text: TEXT, a blank, the line's number
//                      (1 to N) and "\r\n"
//   close              close the connection (after its output has drained)
//   hangup [reset]     write what is queued and close in the same go: TLS
//                      close_notify and FIN right behind the last data, or
//                      with "reset" an RST once the data has left the server
//   stop               end the server
// In TEXT, "{connection}" stands for the connection's number: 1 for the first
// the script runs for, 2 for the next, and so on (a script that logs in
// another character on each connection).
// Blank lines and lines starting with '#' are skipped. TEXT takes the escapes
// \n \r \t \e \\ and \xNN. The record file gets one line per client line,
// "C:" and the line with bytes outside 32-126 and '\' escaped as \xNN and \\,
// and lines starting with '#' for what the server saw happen.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct test_server_command {
    enum kind { send, packet, expect, sleep, close, hangup, stop } what;
    std::string text;
    long number = 0;
};

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The script escapes turned into bytes; an unknown escape stays as it is.
inline std::string unescape_script_text(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char e = text[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'e') {
            out += '\x1b';
        } else if (e == '\\') {
            out += '\\';
        } else if (e == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            out += char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += '\\';
            out += e;
        }
    }
    return out;
}

// A client line as the record file shows it.
inline std::string escape_record_text(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 32 && c <= 126) {
            out += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// Reads a script; false with a message in error for a line it cannot use.
inline bool load_test_server_script(const char *path, std::vector<test_server_command> &out,
                                    std::string &error) {
    FILE *file = fopen(path, "r");
    if (!file) {
        error = std::string("cannot open script ") + path;
        return false;
    }
    char buffer[70000];
    int line_number = 0;
    bool ok = true;
    while (ok && fgets(buffer, sizeof buffer, file)) {
        line_number++;
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t blank = line.find(' ');
        std::string word = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        test_server_command command{test_server_command::send, "", 0};
        if (word == "send") {
            command.text = unescape_script_text(rest);
        } else if (word == "packet") {
            command.what = test_server_command::packet;
            char *end = nullptr;
            command.number = strtol(rest.c_str(), &end, 0);
            if (end == rest.c_str() || command.number < 0 || command.number > 0xffff) ok = false;
            size_t text_at = rest.find(' ');
            command.text =
                text_at == std::string::npos ? "" : unescape_script_text(rest.substr(text_at + 1));
        } else if (word == "expect") {
            command.what = test_server_command::expect;
            command.text = unescape_script_text(rest);
        } else if (word == "sleep") {
            command.what = test_server_command::sleep;
            command.number = atol(rest.c_str());
        } else if (word == "numbered") {
            char *end = nullptr;
            long count = strtol(rest.c_str(), &end, 10);
            if (end == rest.c_str() || count < 1 || count > 10000000) ok = false;
            std::string text = end && *end == ' ' ? unescape_script_text(end + 1) : "";
            for (long i = 1; ok && i <= count; i++)
                command.text += text + " " + std::to_string(i) + "\r\n";
        } else if (word == "close") {
            command.what = test_server_command::close;
        } else if (word == "hangup") {
            command.what = test_server_command::hangup;
            if (rest == "reset")
                command.number = 1;
            else if (!rest.empty())
                ok = false;
        } else if (word == "stop") {
            command.what = test_server_command::stop;
        } else {
            ok = false;
        }
        if (!ok)
            error = std::string(path) + ":" + std::to_string(line_number) + ": cannot use '" +
                    line + "'";
        else
            out.push_back(command);
    }
    fclose(file);
    return ok;
}
