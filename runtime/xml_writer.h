// XML writer for the configuration files: elements only, one value per leaf,
// two spaces of indentation per open element. '<', '>' and '&' are written as
// "&lt;", "&gt;" and "&amp;"; a byte outside 32-126 (tab, line feed, 8-bit
// text) as a numeric character reference "&#N;", so the reader gets it back.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/xml_stack.h"

class vond_xml_writer {
  public:
    vond_xml_writer() = default;
    vond_xml_writer(const vond_xml_writer &) = delete;
    vond_xml_writer &operator=(const vond_xml_writer &) = delete;
    virtual void write(const char *text) = 0;
    virtual ~vond_xml_writer();

    // <?xml version="1.0" encoding="ISO-8859-1"?> and a line feed.
    void write_xml_header();
    // Opens an element. A non-zero newline ends the line after '>'.
    void write_tag(const char *name, int newline);
    // The text, escaped.
    void write_string(const char *text);
    // Closes the innermost element; name, when given, is only checked. With
    // indent non-zero the closing tag is indented.
    void end_tag(const char *name, int indent);
    void write_newline();
    void write_indent();
    void write_empty_tag(const char *name, const char *attributes);
    // Raw bytes as hexadecimal digits inside a CDATA section.
    void write_cdata(const void *bytes, int length);

    int32_t depth = 0;
    vond_xml_stack_entry *stack = nullptr;

  private:
    // Escapes text into write() calls of bounded runs.
    void write_escaped(const char *text);
};

// Writes to a stdio file the caller opened and closes. Remembers whether any
// write failed, so a save can refuse a partial file.
class vond_xml_file_writer : public vond_xml_writer {
  public:
    explicit vond_xml_file_writer(FILE *file);
    void write(const char *text) override;
    int failed() const { return write_failed; }

  private:
    FILE *file;
    int write_failed = 0;
};
