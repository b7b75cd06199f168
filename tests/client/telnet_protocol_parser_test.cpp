/*
 * Checks telnet_protocol_parser by feeding byte streams and recording, through a
 * telnet_parser_sink, the text, tags, echo changes and bells it reports. In tagged mode
 * ";sNAME;data;eNAME;" and ";tNAME;" become tags, a doubled semicolon becomes one, and telnet IAC
 * commands are acted on or dropped; in plain text mode semicolons pass through. Case tables cover
 * single constructs, and further tests cover name and data limits, log warnings, chunk sizes and
 * reset. One test checks that splitting the input anywhere yields the same events, and each
 * process call is checked to be bracketed by one begin and one end.
 */
#include "client/telnet_protocol_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/debug_log_capture.h"

namespace {

// Records what the parser hands on, one event per call, with adjacent text
// chunks merged so that results do not depend on where a read ended.
class recording_sink : public telnet_parser_sink {
  public:
    void begin_socket_data() override { begins++; }
    void end_socket_data() override { ends++; }
    // chunks keeps the raw lengths before merging, for the chunk-size test.
    void display_socket_data(const char *text, int length) override {
        chunks.push_back(length);
        std::string piece(text, length);
        // rfind with position 0 is a prefix test on the last event.
        if (!events.empty() && events.back().rfind("text:", 0) == 0)
            events.back() += piece;
        else
            events.push_back("text:" + piece);
    }
    void process_tagged_data(const char *tag, const char *data, int length) override {
        // Reads one byte past the length, so the parser must hand tag data with a NUL after it.
        EXPECT_EQ(data[length], 0) << "tag data must be terminated";
        events.push_back("tag:" + std::string(tag) + "|" + std::string(data, length));
    }
    void input_echo_off() override { events.push_back("echo-off"); }
    void input_echo_on() override { events.push_back("echo-on"); }
    void ring_bell() override { events.push_back("bell"); }

    std::vector<std::string> events;
    std::vector<int> chunks;
    int begins = 0;
    int ends = 0;
};

// A fresh sink and parser per call, so no half-read tag carries over between inputs.
std::vector<std::string> parse_tagged(const std::string &input) {
    recording_sink sink;
    telnet_protocol_parser parser(&sink);
    parser.process_tagged_rx_text(input.data(), int(input.size()));
    return sink.events;
}

typedef std::vector<std::string> events;

struct parser_case {
    const char *name;
    std::string input;
    events expected;
};

// 255, the telnet Interpret As Command byte; the next byte is the command and, for option
// commands, the one after is the option (1 is ECHO).
const std::string iac = "\xff";

// In tagged mode, DONT ECHO reports echo-off and DO ECHO echo-on, while WILL and WONT ECHO report
// nothing. CR is removed only inside tag data, and a BEL is reported before the text around it,
// which is handed on later as one chunk.
TEST(TelnetProtocolParser, TaggedStreamCases) {
    const parser_case cases[] = {
        {"doubled semicolon", "Hello;;world", {"text:Hello;world"}},
        {"tag with data", "a;sgroup;1 2 3;egroup;b", {"text:a", "tag:group|1 2 3", "text:b"}},
        {"data-less tag", ";tbclear;", {"tag:bclear|"}},
        {"CR dropped from data", ";smap;a\r\nb\r\n;emap;", {"tag:map|a\nb\n"}},
        {"CR kept in text", "a\r\nb", {"text:a\r\nb"}},
        {"stray semicolon stays in the text", ";x", {"text:;x"}},
        {"IAC DONT ECHO", "a" + iac + "\xfe\x01" + "b", {"text:a", "echo-off", "text:b"}},
        {"IAC DO ECHO", iac + "\xfd\x01", {"echo-on"}},
        {"IAC WILL and WONT ECHO do nothing", iac + "\xfb\x01" + iac + "\xfc\x01", {}},
        {"other options are dropped", "a" + iac + "\xfd\x03" + "b", {"text:ab"}},
        {"subnegotiation start drops two bytes", "a" + iac + "\xfa" + "b", {"text:ab"}},
        {"IAC IAC yields nothing", "a" + iac + iac + "b", {"text:ab"}},
        {"BEL rings and vanishes",
         "a\x07"
         "b",
         {"bell", "text:ab"}},
        {"NUL vanishes", std::string("a\0b", 3), {"text:ab"}},
        {"IAC, BEL and NUL are plain data inside a tag",
         ";smap;" + iac + std::string("\x07\0z", 3) + ";emap;",
         {"tag:map|" + iac + std::string("\x07\0z", 3)}},
        {"tag without closing part is still handled",
         ";shp;1 2;next",
         {"tag:hp|1 2", "text:;next"}},
        {"mismatched end name only clears the names", ";sa;1;eb;;sc;2;ec;", {"tag:a|1", "tag:c|2"}},
        {"empty data", ";sx;;ex;", {"tag:x|"}},
        {"two tags back to back", ";sa;1;ea;;sb;2;eb;", {"tag:a|1", "tag:b|2"}},
        {"text between IAC and tag",
         "x" + iac + "\xf9" + "y;tb1;z",
         {"text:xy", "tag:b1|", "text:z"}},
    };
    for (const parser_case &c : cases)
        EXPECT_EQ(parse_tagged(c.input), c.expected) << c.name;
}

// Semicolon sequences stay text here, NUL and BEL are still removed, and one call gives one begin
// and one end.
TEST(TelnetProtocolParser, TextModeLeavesSemicolonsAlone) {
    recording_sink sink;
    telnet_protocol_parser parser(&sink);
    std::string input = ";sgroup;1;egroup; a;;b\x07" + iac + "\xfe\x01" + std::string("\0c", 2);
    parser.process_rx_text(input.data(), int(input.size()));
    EXPECT_EQ(sink.events, (events{"bell", "text:;sgroup;1;egroup; a;;b", "echo-off", "text:c"}));
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.ends, 1);
}

// A standard telnet server asks for a password with WILL ECHO and ends it
// with WONT ECHO; the DONT/DO pair keeps its meaning.
TEST(TelnetProtocolParser, TextModeEchoNegotiation) {
    const parser_case cases[] = {
        {"WILL ECHO is password style",
         "Password: " + iac + "\xfb\x01",
         {"text:Password: ", "echo-off"}},
        {"WONT ECHO ends it", iac + "\xfc\x01" + "ok", {"echo-on", "text:ok"}},
        {"DONT and DO as in packet mode",
         iac + "\xfe\x01" + iac + "\xfd\x01",
         {"echo-off", "echo-on"}},
        {"other options stay dropped",
         "a" + iac + "\xfb\x03" + iac + "\xfc\x1f" + "b",
         {"text:ab"}},
    };
    for (const parser_case &c : cases) {
        recording_sink sink;
        telnet_protocol_parser parser(&sink);
        parser.process_rx_text(c.input.data(), int(c.input.size()));
        EXPECT_EQ(sink.events, c.expected) << c.name;
    }
}

// 63 characters is the longest accepted name; a 64-character name is logged showing its first 63.
TEST(TelnetProtocolParser, NameLimits) {
    debug_log_capture log;
    std::string name63(63, 'n');
    EXPECT_EQ(parse_tagged(";s" + name63 + ";d;e" + name63 + ";"),
              (events{"tag:" + name63 + "|d"}));
    EXPECT_EQ(parse_tagged(";t" + name63 + ";"), (events{"tag:" + name63 + "|"}));
    EXPECT_FALSE(log.contains("too long"));

    std::string name64(64, 'n');
    // The name is dropped; the rest shows up as text, never as a tag.
    for (const std::string &input : {";s" + name64 + ";d;e;", ";t" + name64 + ";"}) {
        for (const std::string &event : parse_tagged(input))
            EXPECT_NE(event.rfind("tag:", 0), 0u) << event;
    }
    EXPECT_TRUE(log.contains("dcs tag '" + name63 + "' too long?"));
    EXPECT_TRUE(log.contains("dct tag '" + name63 + "' too long?"));

    // An over-long end name is dropped but the tag was already handled.
    EXPECT_EQ(parse_tagged(";sa;1;e" + name64 + ";x"), (events{"tag:a|1", "text:;x"}));
    EXPECT_TRUE(log.contains("dce tag '" + name63 + "' too long?"));
}

TEST(TelnetProtocolParser, DataLimit) {
    debug_log_capture log;
    std::string data14999(14999, 'd');
    EXPECT_EQ(parse_tagged(";smap;" + data14999 + ";emap;"), (events{"tag:map|" + data14999}));
    EXPECT_FALSE(log.contains("too long"));

    // 15000 bytes: the tag is dropped with the byte that overflowed, and the
    // start name stays set until the next tag replaces it.
    recording_sink sink;
    telnet_protocol_parser parser(&sink);
    std::string input = ";smap;" + std::string(15000, 'd') + "x;sa;1;ea;";
    parser.process_tagged_rx_text(input.data(), int(input.size()));
    // The map tag yields nothing; its start name still set is why the next start logs a double
    // start.
    EXPECT_EQ(sink.events, (events{"text:x", "tag:a|1"}));
    EXPECT_TRUE(log.contains("tagged data was too long, discarding."));
    EXPECT_TRUE(log.contains("double start tags?  Previous was 'map'."));
}

TEST(TelnetProtocolParser, WarningsForMalformedTags) {
    debug_log_capture log;
    // A semicolon followed by an unknown letter stays text, and the log shows the data read so
    // far.
    EXPECT_EQ(parse_tagged("a;xb"), (events{"text:a;xb"}));
    EXPECT_TRUE(log.contains("semicolon found?"));
    EXPECT_TRUE(log.contains("Current string data ->a;xb<-"));
    parse_tagged(";sa;1;eb;");
    EXPECT_TRUE(log.contains("dce tag 'b' does not match dcs tag 'a'."));
    parse_tagged(";ex;");
    EXPECT_TRUE(log.contains("without start tag."));
}

TEST(TelnetProtocolParser, TextIsHandedOnInChunksOfAtMostTenThousand) {
    recording_sink sink;
    telnet_protocol_parser parser(&sink);
    std::string input(25000, 'x');
    // The ";;" pair becomes one semicolon, so 25000 input bytes give 24999 text bytes, and the
    // first chunk is a full 10000.
    input[12000] = ';';
    input[12001] = ';';
    parser.process_tagged_rx_text(input.data(), int(input.size()));
    int total = 0;
    for (int chunk : sink.chunks) {
        EXPECT_GT(chunk, 0);
        EXPECT_LE(chunk, 10000);
        total += chunk;
    }
    EXPECT_EQ(total, 24999);
    EXPECT_EQ(sink.chunks.front(), 10000);
}

TEST(TelnetProtocolParser, ResetForgetsAHalfTag) {
    recording_sink sink;
    telnet_protocol_parser parser(&sink);
    parser.process_tagged_rx_text(";sgro", 5);
    parser.reset();
    // The reset dropped ";sgro", so "up;x" is plain text and ";egroup;" is an end without a start
    // that yields no event.
    parser.process_tagged_rx_text("up;x;egroup;", 12);
    EXPECT_EQ(sink.events, (events{"text:up;x"}));
    EXPECT_EQ(parser.state, telnet_protocol_parser::state_text);
}

// One stream holding every construct, fed whole, split once at every byte
// position, and byte by byte: the parser must hand on the same text and tags.
TEST(TelnetProtocolParser, SplitsAtEveryPositionGiveTheSameResult) {
    const std::string stream = "Hello;;world\r\n" + iac + "\xfe\x01" + "password" + iac +
                               "\xfd\x01" + ";sgroup;1 2 3\r\nfoo;egroup;" + "mid" + ";tbclear;" +
                               iac + "\xfa" + "x;y" + ";shp;1 2 3 4 5 6;ehp;" +
                               ";sdirs;on BC;edirs;" + ";tb12;" + "tail;;";
    const events whole = parse_tagged(stream);
    ASSERT_EQ(whole, (events{"text:Hello;world\r\n", "echo-off", "text:password", "echo-on",
                             "tag:group|1 2 3\nfoo", "text:mid", "tag:bclear|", "text:x;y",
                             "tag:hp|1 2 3 4 5 6", "tag:dirs|on BC", "tag:b12|", "text:tail;"}));
    debug_log_capture quiet(0);
    // Split runs from 0 to the full size inclusive, so an empty first part and an empty second
    // part are both covered.
    for (size_t split = 0; split <= stream.size(); split++) {
        recording_sink sink;
        telnet_protocol_parser parser(&sink);
        parser.process_tagged_rx_text(stream.data(), int(split));
        parser.process_tagged_rx_text(stream.data() + split, int(stream.size() - split));
        EXPECT_EQ(sink.events, whole) << "split at " << split;
    }
    recording_sink sink;
    telnet_protocol_parser parser(&sink);
    // Byte-by-byte feeding makes one call per byte, so begins and ends equal the stream length.
    for (char c : stream)
        parser.process_tagged_rx_text(&c, 1);
    EXPECT_EQ(sink.events, whole);
    EXPECT_EQ(sink.begins, int(stream.size()));
    EXPECT_EQ(sink.ends, int(stream.size()));
}

TEST(TelnetProtocolParser, EmptyAndNullInputOnlyBracketTheBatch) {
    recording_sink sink;
    telnet_protocol_parser parser(&sink);
    // A null pointer or a negative length yields no events but still one begin and one end per
    // call.
    parser.process_tagged_rx_text(nullptr, 5);
    parser.process_tagged_rx_text("x", -1);
    parser.process_rx_text("", 0);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(sink.begins, 3);
    EXPECT_EQ(sink.ends, 3);
}

} // namespace
