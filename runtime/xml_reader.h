// XML pull reader for the configuration files. The caller drives it element
// by element: read_tag gives the next opening tag (1) or consumes a closing
// one (0), read_data reads a leaf's value and its closing tag, skip_data skips
// the rest of the innermost element. Values are printable 7-bit text with the
// escapes "&lt;", "&gt;", "&amp;" and numeric references "&#N;" (N 1-255); a
// raw byte outside 32-126 rejects the value. Elements nested deeper than 64,
// or more input than the byte limit (64 MiB unless set), mark the input
// corrupt: every later read then gives 0, so a stream that never ends cannot
// keep the reader busy. Problems are logged (category 6) and reported by a 0
// result. read_whole tells whether a file was read to its end as a whole, so
// that the caller keeps one that was not before writing over it.
#pragma once

#include <cstdio>

#include "runtime/xml_stack.h"

class vond_xml_reader {
  public:
    enum { max_depth = 64 };
    enum : long { default_byte_limit = 64L << 20 };

    vond_xml_reader() = default;
    vond_xml_reader(const vond_xml_reader &) = delete;
    vond_xml_reader &operator=(const vond_xml_reader &) = delete;
    // The next byte 0-255, or -1 at the end.
    virtual int read_byte() = 0;
    virtual ~vond_xml_reader();

    // 1 when line is a declaration with a version and an encoding.
    static int check_xml_header_string(const char *line);
    // 1 with an opening tag's text in buffer; 0 for a closing tag, at the
    // end, or when the tag is rejected.
    int read_tag(char *buffer, int size);
    // A text value and its closing tag: 1, or 0 (element left open) when the
    // value is rejected.
    int read_data(char *buffer, int size);
    // An integer value: 1, or 0 with *out unchanged.
    int read_data(int *out);
    // Skips to the end of the innermost open element, nested ones included.
    int skip_data();
    // Bytes of a CDATA section of hexadecimal digits; their count.
    int read_cdata(void *buffer, int size);

    // The number of open elements.
    int depth() const { return open_count; }
    // The most bytes taken from the input; a caller that knows its input's
    // size may set less.
    void set_byte_limit(long limit) { byte_limit = limit; }
    // 1 once the nesting went over max_depth or the input over the limit.
    int corrupt() const { return is_corrupt; }
    // 1 when the input was read to its end with every element closed, no tag
    // or value rejected and nothing nested too deep or over the limit.
    int read_whole() const { return at_end && !rejected_block && !is_corrupt && open_count == 0; }

  private:
    // read_byte within the byte limit; -1 (input marked corrupt) beyond it.
    int next_byte();
    int read_block(char *buffer, int size, int tag_mode);
    // Skips to just after the next '<'; 0 at the end.
    int skip_chunk();
    // Pushes an opening tag; 0 (input marked corrupt) beyond max_depth.
    int push_entry(const char *text);
    void pop_stack_entry(const char *tag_text);
    static void compact_string(char *text);

    vond_xml_stack_entry *stack = nullptr;
    int open_count = 0;
    int is_corrupt = 0;
    int at_end = 0;
    int rejected_block = 0;
    long bytes_read = 0;
    long byte_limit = default_byte_limit;
};

// Reads a stdio file the caller opened and closes.
class vond_xml_file_reader : public vond_xml_reader {
  public:
    explicit vond_xml_file_reader(FILE *file);
    int read_byte() override;

  private:
    FILE *file;
};
