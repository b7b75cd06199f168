/*
 * Tests vond_xml_reader, a reader that a subclass feeds one byte at a time through read_byte, with
 * -1 marking the end. Callers walk the document with read_tag, which returns 1 for an opening tag
 * and 0 for a closing tag, the end of input or an error. They then consume the element's content
 * with read_data, skip_data or read_cdata, and depth reports how many elements are open. The tests
 * cover round trips through vond_xml_writer, entity decoding, the declaration check, the limits on
 * nesting and on input length, misuse and truncated input, and CDATA in a real file. Warnings are
 * counted with log_capture.
 */
#include "runtime/xml_reader.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "runtime/xml_writer.h"
#include "tests/runtime/log_capture.h"
#include "tests/support/hang_guard.h"

namespace {

class string_reader : public vond_xml_reader {
  public:
    explicit string_reader(std::string text) : text(std::move(text)) {}
    // Returns -1 once every character is consumed, which the reader treats as the end of input.
    int read_byte() override { return at < text.size() ? (unsigned char)text[at++] : -1; }
    std::string text;
    size_t at = 0;
};

class string_writer : public vond_xml_writer {
  public:
    void write(const char *text) override { out += text; }
    std::string out;
};

// The value of the one element in text, or "(rejected)".
std::string value_of(const std::string &text) {
    string_reader r(text);
    char tag[100], value[2000];
    if (r.read_tag(tag, sizeof tag) != 1) return "(no tag)";
    if (!r.read_data(value, sizeof value)) return "(rejected)";
    return value;
}

TEST(XmlReader, EveryByteSurvivesAWriteAndARead) {
    std::string all;
    // Every byte from 1 to 255. Byte 0 is left out because the value is passed as a C string.
    for (int c = 1; c < 256; c++)
        all += char(c);
    // "x &amp; y" checks that the writer escapes an '&' that already looks like an entity, so that
    // reading gives back the literal text.
    for (const std::string &value : {std::string("a<b&c"), std::string("x &amp; y"), all}) {
        string_writer w;
        w.write_tag("v", 0);
        w.write_string(value.c_str());
        w.end_tag(nullptr, 0);
        EXPECT_EQ(value_of(w.out), value);
    }
}

TEST(XmlReader, EscapesAndReferences) {
    log_capture log(3);
    struct {
        const char *text;
        const char *value;
    } cases[] = {
        {"<v>&lt;&gt;&amp;</v>", "<>&"},
        {"<v>&#65;&#x42;&#X63;&#233;</v>", "ABc\xe9"},
        {"<v>&quot;</v>", "&quot;"},
        {"<v>&#0;|&#256;|&#;|&#65|&#x;</v>", "&#0;|&#256;|&#;|&#65|&#x;"},
        {"<v>a\tb</v>", "(rejected)"},
        {"<v>a\nb</v>", "(rejected)"},
        {"<v>a\x7f</v>", "(rejected)"},
        {"<v>\xe9</v>", "(rejected)"},
        {"<v>ends", "(rejected)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(value_of(c.text), c.value) << c.text;
    // Six warnings: one for &quot; and one for each of the five bad numeric references.
    EXPECT_EQ(log.count("Warning in vond_xml_reader::compact_string(), unknown '&' conversion "
                        "found?"),
              6);
    EXPECT_EQ(log.count("file corruption - got EOF before trailing bracket."), 1);
}

// check_xml_header_string is static. The cases show that "xml" is accepted in upper case, that
// whitespace around '=' is allowed, that version and encoding may come in either order, and that
// any other attribute fails.
TEST(XmlReader, DeclarationCheck) {
    log_capture log(3);
    struct {
        const char *line;
        int ok;
        const char *warning;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 1, nullptr},
        {"<?XML  encoding = \"x\"   version=\"2\" ?>", 1, nullptr},
        {"<?xml version=\"1.0\" encoding=\"x\" standalone=\"yes\"?>", 0, "unknown tag found."},
        {"<xml version=\"1.0\" encoding=\"x\"?>", 0, "missing opening '<?xml' tag."},
        {"<?xml", 0, "didn't get either version or encoding."},
        {"<?xml ?>", 0, "didn't get either version or encoding."},
        {"<?xml encoding=\"x\"?>", 0, "didn't get version."},
        {"<?xml version=\"1\"?>", 0, "didn't get encoding."},
        {"<?xml version \"1\"?>", 0, "'version' tag found, but no version."},
        {"<?xml version=1?>", 0, "'version' tag found, but no opening version quote."},
        {"<?xml encoding=\"x?>", 0, "'encoding' tag found, but no closing encoding quote."},
    };
    for (const auto &c : cases) {
        // The count is taken before each case because two cases share one warning text. Each case
        // must add exactly one more occurrence.
        int before = c.warning ? log.count(c.warning) : 0;
        EXPECT_EQ(vond_xml_reader::check_xml_header_string(c.line), c.ok) << c.line;
        if (c.warning) {
            EXPECT_EQ(log.count(c.warning), before + 1) << c.line;
        }
    }
}

TEST(XmlReader, WalksElementsAndSkipsUnknownOnes) {
    log_capture log(3);
    // After the first read_tag returns "list", each child is consumed in turn: numbers through
    // read_data(int *), everything else through skip_data, which also skips nested elements and
    // the comment. The </list> makes read_tag return 0, which ends the loop at depth 0.
    string_reader r("<list>\n  <skip><a><b>1</b></a><!-- x --></skip>\n  <n>-12</n>\n"
                    "  <bad>twelve</bad>\n  <n>7</n>\n</list>\n");
    char tag[100];
    int n = 0, read = 0;
    ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
    EXPECT_STREQ(tag, "list");
    while (r.read_tag(tag, sizeof tag)) {
        if (!strcmp(tag, "n")) {
            read += r.read_data(&n);
        } else if (!strcmp(tag, "bad")) {
            // read_data returns 0 for a value that is not a number, and logs the text it got.
            EXPECT_EQ(r.read_data(&n), 0);
        } else {
            EXPECT_EQ(r.skip_data(), 1);
        }
        EXPECT_EQ(r.depth(), 1);
    }
    EXPECT_EQ(r.depth(), 0);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(log.count("got non-number'twelve'."), 1);
    EXPECT_EQ(log.count("did not match"), 0);
}

TEST(XmlReader, MismatchedAndStrayClosingTagsAreLoggedAndPopped) {
    log_capture log(3);
    std::string long_name(1200, 'n');
    // read_data also consumes the element's closing tag. Here that is </c>, which pops b with a
    // mismatch warning. The next read_tag meets </a>, and the one after meets a second </a> with
    // nothing open. The 1200-character name fits the 2000-byte tag buffer, but its closing tag
    // does not match the shortened copy kept on the stack.
    string_reader r("<a><b>1</c></a></a><" + long_name + "></" + long_name + ">");
    char tag[2000], value[10];
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 1);
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 1);
    EXPECT_EQ(r.read_data(value, sizeof value), 1);
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(r.depth(), 0);
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 0); // nothing open
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 1);
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(r.depth(), 0);
    EXPECT_EQ(log.count("popped tag 'c' did not match expected tag 'b'."), 1);
    EXPECT_EQ(log.count("with no element open."), 1);
    // The stack keeps 999 characters of a longer name.
    EXPECT_EQ(log.count("did not match expected tag '" + std::string(999, 'n') + "'."), 1);
}

// 64 open elements are allowed. The 65th opening tag marks the reader corrupt, and from then on
// read_tag returns 0. The warning is logged once by deep and once by skipped.
TEST(XmlReader, NestingBeyond64IsCorrupt) {
    log_capture log(3);
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; i++)
            text += "<e>";
        for (int i = 0; i < depth; i++)
            text += "</e>";
        return text + "<after>";
    };
    char tag[10];
    string_reader ok(nested(64));
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(ok.read_tag(tag, sizeof tag), 1);
    // After 64 opening tags, the next read_tag meets the first </e> and returns 0.
    EXPECT_EQ(ok.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(ok.corrupt(), 0);

    string_reader deep(nested(65));
    int opened = 0;
    while (deep.read_tag(tag, sizeof tag) == 1)
        opened++;
    EXPECT_EQ(opened, 64);
    EXPECT_EQ(deep.corrupt(), 1);
    EXPECT_EQ(deep.read_tag(tag, sizeof tag), 0); // stays corrupt: <after> is never read

    // skip_data over a deep subtree stops too.
    string_reader skipped("<top>" + nested(70));
    ASSERT_EQ(skipped.read_tag(tag, sizeof tag), 1);
    EXPECT_EQ(skipped.skip_data(), 0);
    EXPECT_EQ(skipped.corrupt(), 1);
    EXPECT_EQ(log.count("elements nested deeper than 64, file corrupt."), 2);
}

// A stream that never ends (a link to /dev/zero, say), after a prefix.
class endless_reader : public vond_xml_reader {
  public:
    // taken counts every byte requested, so the test can check that the reader stopped asking once
    // it reached its limit.
    endless_reader(std::string prefix, char filler) : prefix(std::move(prefix)), filler(filler) {}
    int read_byte() override {
        taken++;
        return taken <= (long)prefix.size() ? (unsigned char)prefix[taken - 1]
                                            : (unsigned char)filler;
    }
    std::string prefix;
    char filler;
    long taken = 0;
};

TEST(XmlReader, AStreamThatNeverEndsIsCutOffAsCorrupt) {
    log_capture log(3);
    enum { tag, value, skip };
    // small is 1 MiB, 1,048,576 bytes, as in the first warning. The standard limit is 67,108,864
    // bytes, as in the second warning. Only the first case keeps the standard limit: it reads zero
    // bytes while looking for a '<'.
    const long small = 1 << 20, standard = vond_xml_reader::default_byte_limit;
    struct {
        const char *prefix;
        char filler;
        int read; // what is read after the prefix's opening tag, if any
        long limit;
    } cases[] = {
        {"", '\0', tag, standard},  // skipping to the next tag
        {"<", 'a', tag, small},     // a tag's text
        {"<v>", 'a', value, small}, // a value
        {"<v>", ' ', skip, small},  // skipping an element
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.prefix << "' then byte " << int(c.filler));
        // The body returns 0 only if both the read under test and a later read_tag return 0, the
        // reader is corrupt, and it took no more bytes than the limit.
        int outcome = run_guarded([&] {
            endless_reader r(c.prefix, c.filler);
            if (c.limit != standard) r.set_byte_limit(c.limit);
            char text[10];
            int result = r.read_tag(text, sizeof text);
            if (c.read == value) result = r.read_data(text, sizeof text);
            if (c.read == skip) result = r.skip_data();
            int later = r.read_tag(text, sizeof text);
            return result == 0 && later == 0 && r.corrupt() && r.taken <= c.limit ? 0 : 1;
        });
        EXPECT_EQ(outcome, 0);
    }
    EXPECT_EQ(log.count("Warning in vond_xml_reader::read_byte(), input longer than 1048576 "
                        "bytes, file corrupt."),
              3);
    EXPECT_EQ(log.count("Warning in vond_xml_reader::read_byte(), input longer than 67108864 "
                        "bytes, file corrupt."),
              1);
}

TEST(XmlReader, MisuseAndTruncatedInput) {
    log_capture log(3);
    string_reader r("<a><b>12");
    char tag[10];
    int n = 5;
    // skip_data before any tag has been read fails and logs. So do read_tag with a null or
    // zero-size destination, and read_data with a null int.
    EXPECT_EQ(r.skip_data(), 0);
    EXPECT_EQ(r.read_tag(nullptr, 10), 0);
    EXPECT_EQ(r.read_tag(tag, 0), 0);
    EXPECT_EQ(r.read_data(static_cast<int *>(nullptr)), 0);
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 1);
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 1);
    // The value "12" has no closing tag, so read_data fails and leaves n at 5. The final skip_data
    // then fails with the "unable to read chunk" warning.
    EXPECT_EQ(r.read_data(&n), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(r.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(r.skip_data(), 0);
    EXPECT_EQ(log.count("Error in vond_xml_reader::skip_data() - you must read at least the "
                        "opening tag before skipping data."),
              1);
    EXPECT_EQ(log.count("Error in vond_xml_reader::read_tag(), NULL dest?"), 1);
    EXPECT_EQ(log.count("Error in vond_xml_reader::read_tag(), dest is too small?"), 1);
    EXPECT_EQ(log.count("Error in vond_xml_reader::read_data(int), NULL dest?"), 1);
    EXPECT_EQ(log.count("Warning in vond_xml_reader::skip_data() - unable to read chunk?"), 1);
}

TEST(XmlFileReader, CdataWrittenToAFileReadsBack) {
    std::string dir = make_temp_folder("qm_xml");
    std::string path = dir + "/data.xml";
    unsigned char bytes[70];
    // 37 and 256 have no common factor, so the 70 bytes are all different. They include 0 and
    // values above 127, which a CDATA section must carry unchanged.
    for (int i = 0; i < 70; i++)
        bytes[i] = (unsigned char)(i * 37);
    FILE *out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    {
        // The writer's scope ends before fclose, so it is destroyed while the FILE is still open.
        vond_xml_file_writer w(out);
        w.write_tag("blob", 1);
        w.write_cdata(bytes, 70);
        w.end_tag(nullptr, 1);
        EXPECT_EQ(w.failed(), 0);
    }
    fclose(out);
    FILE *in = fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    vond_xml_file_reader r(in);
    char tag[10];
    unsigned char back[100] = {};
    ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
    // read_cdata returns the number of bytes it stored, 70, in a larger buffer. It also consumes
    // </blob>, which is why depth is 0 afterwards.
    EXPECT_EQ(r.read_cdata(back, sizeof back), 70);
    EXPECT_EQ(memcmp(back, bytes, 70), 0);
    EXPECT_EQ(r.depth(), 0);
    fclose(in);
    remove_tree(dir);
}

} // namespace
