/*
 * Tests vond_xml_writer through a subclass that keeps its output in a string, covering indentation
 * by depth, escaping of text into entities and numeric references, logged handling of null and
 * mismatched tags, empty tags, CDATA dumps and the file writer's failure flag. Each test builds a
 * fresh writer, and depth is checked to return to zero after balanced or unbalanced closes.
 */
#include "runtime/xml_writer.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"

namespace {

// Collects every write() call so the exact bytes produced by the base class can be compared; out
// only grows until a test clears it.
class string_writer : public vond_xml_writer {
  public:
    void write(const char *text) override { out += text; }
    std::string out;
};

TEST(XmlWriter, ContainersAndValuesAreIndentedTwoSpacesPerLevel) {
    string_writer w;
    w.write_xml_header();
    w.write_tag("system_config_list", 1);
    w.write_tag("font_size", 0);
    w.write_string("12");
    // A null tag closes whatever is on top of the stack, here font_size; as the expected text
    // shows, a 0 keeps a value tag on one line while a 1 gives a container its own lines.
    w.end_tag(nullptr, 0);
    w.write_tag("popup_window_list", 1);
    w.write_tag("name", 0);
    w.write_string("a<b&c>d");
    w.end_tag("name", 0);
    w.end_tag(nullptr, 1);
    w.end_tag(nullptr, 1);
    EXPECT_EQ(w.out, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                     "<system_config_list>\n"
                     "  <font_size>12</font_size>\n"
                     "  <popup_window_list>\n"
                     "    <name>a&lt;b&amp;c&gt;d</name>\n"
                     "  </popup_window_list>\n"
                     "</system_config_list>\n");
    EXPECT_EQ(w.depth, 0);
}

TEST(XmlWriter, BytesOutsidePrintableAsciiBecomeNumericReferences) {
    string_writer w;
    // Tab, newline, DEL and the high byte each become a decimal reference (9, 10, 127, 233), while
    // the space and '~' pass through unchanged.
    w.write_string("a\tb\nc\x7f\xe9 ~");
    EXPECT_EQ(w.out, "a&#9;b&#10;c&#127;&#233; ~");
    // Long texts go out in several runs without losing a byte.
    string_writer long_text;
    std::string value(1000, 'x');
    // One control byte sits in the middle of 1000 bytes, so the expected text proves that nothing
    // around it is dropped or repeated between runs.
    value[500] = '\x01';
    long_text.write_string(value.c_str());
    EXPECT_EQ(long_text.out, std::string(500, 'x') + "&#1;" + std::string(499, 'x'));
}

TEST(XmlWriter, MisuseIsLoggedAndStaysBounded) {
    log_capture log(3);
    string_writer w;
    w.write_tag(nullptr, 1);
    w.write_string(nullptr);
    EXPECT_EQ(w.out, "");
    // With an empty stack the writer still emits a placeholder closing tag, and depth stays at 0
    // instead of going negative.
    w.end_tag(nullptr, 1);
    EXPECT_EQ(w.out, "</_BOGUS_ENDING_TAG_>\n");
    EXPECT_EQ(w.depth, 0);
    w.out.clear();
    w.write_tag("a", 0);
    // Closing "b" while "a" is open still closes "a", the tag on the stack, and only logs a
    // warning.
    w.end_tag("b", 0);
    EXPECT_EQ(w.out, "<a></a>\n");
    EXPECT_EQ(log.count("Error in vond_xml_writer::write_tag(), NULL tag."), 1);
    EXPECT_EQ(log.count("Error in vond_xml_writer::write_string(), NULL data."), 1);
    EXPECT_EQ(log.count("Error in vond_xml_writer::end_tag(), tag stack empty."), 1);
    EXPECT_EQ(log.count("Warning in vond_xml_writer::end_tag(), tried to close wrong tag."), 1);
}

TEST(XmlWriter, EmptyTagsAndCdata) {
    string_writer w;
    w.write_tag("outer", 1);
    w.write_empty_tag("e", "k=\"v\"");
    std::string bytes(33, '\xab');
    // The 33 bytes are dumped as hex pairs, 32 bytes per line, giving one full row and a row of
    // one; the CDATA lines begin at column zero whatever the depth.
    w.write_cdata(bytes.data(), int(bytes.size()));
    std::string row;
    for (int i = 0; i < 32; i++)
        row += "ab";
    EXPECT_EQ(w.out, "<outer>\n  <e k=\"v\" />\n<![CDATA[\n" + row + "\nab\n]]>\n");
}

TEST(XmlFileWriter, ReportsAFailedWrite) {
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Unbuffered, so the failing write happens inside write_tag itself rather than at fclose.
    setvbuf(full, nullptr, _IONBF, 0);
    vond_xml_file_writer w(full);
    w.write_tag("a", 0);
    EXPECT_EQ(w.failed(), 1);
    fclose(full);

    log_capture log(3);
    // A null handle is logged at construction, and any later write then counts as a failure.
    vond_xml_file_writer none(nullptr);
    none.write("x");
    EXPECT_EQ(none.failed(), 1);
    EXPECT_EQ(log.count("Error in vond_xml_file_writer::vond_xml_file_writer(), NULL file handle."),
              1);
}

} // namespace
