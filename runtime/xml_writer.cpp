/*
 * Writes XML through a write function that a subclass supplies. write_tag pushes each element name
 * on the shared stack and raises the indent depth; end_tag lowers the depth, pops the name and
 * writes it. Names and values pass through write_escaped, whose escapes the reader's
 * compact_string turns back into bytes.
 */
#include "runtime/xml_writer.h"

#include <cstring>

#include "runtime/log_sink.h"

namespace {

const int log_category = 6;

// The escaped form of c into out (at least 7 bytes); its length.
int escape_byte(unsigned char c, char *out) {
    // Only write_escaped calls this, and it stops at the terminator, so byte 0 never arrives; the
    // longest form is "&#255;", six characters plus its NUL.
    const char *named = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : nullptr;
    if (named) {
        strcpy(out, named);
        return int(strlen(named));
    }
    if (c >= 32 && c <= 126) {
        out[0] = char(c);
        out[1] = 0;
        return 1;
    }
    // Bytes outside 32-126 become decimal references: 233 becomes "&#233;", which the reader
    // decodes back to byte 233.
    return snprintf(out, 7, "&#%u;", unsigned(c));
}

} // namespace

vond_xml_writer::~vond_xml_writer() {
    vond_xml_stack_free(&stack);
}

void vond_xml_writer::write_escaped(const char *text) {
    char run[256];
    int used = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
        // Flushes while at least 8 bytes remain, enough for the longest escape and its NUL: used
        // is at most 248 before an escape of up to 7 bytes, staying within 256.
        if (used > int(sizeof run) - 8) {
            run[used] = 0;
            write(run);
            used = 0;
        }
        used += escape_byte(*p, run + used);
    }
    if (used) {
        run[used] = 0;
        write(run);
    }
}

void vond_xml_writer::write_xml_header() {
    write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
}

void vond_xml_writer::write_indent() {
    for (int i = 0; i < depth; i++)
        write("  ");
}

void vond_xml_writer::write_tag(const char *name, int newline) {
    if (!name) {
        library_log_message("Error in vond_xml_writer::write_tag(), NULL tag.", vond_log_misuse,
                            log_category);
        return;
    }
    vond_xml_stack_push(&stack, name);
    write_indent();
    write("<");
    write_escaped(name);
    // With newline 0 the value can follow on the tag's own line, as in "<name>value</name>".
    write(newline ? ">\n" : ">");
    depth++;
}

void vond_xml_writer::write_string(const char *text) {
    if (!text) {
        library_log_message("Error in vond_xml_writer::write_string(), NULL data.", vond_log_misuse,
                            log_category);
        return;
    }
    write_escaped(text);
}

void vond_xml_writer::end_tag(const char *name, int indent) {
    depth--;
    // With indent 0 the closing tag follows a value directly on the same line.
    if (indent && depth >= 1) write_indent();
    write("</");
    vond_xml_stack_entry *entry = vond_xml_stack_pop(&stack);
    if (!entry) {
        library_log_message("Error in vond_xml_writer::end_tag(), tag stack empty.",
                            vond_log_misuse, log_category);
        // Nothing was open: the depth stays where it was.
        depth = 0;
        write("_BOGUS_ENDING_TAG_");
    } else {
        if (name && strcmp(name, entry->name) != 0)
            library_log_message("Warning in vond_xml_writer::end_tag(), tried to close wrong tag.",
                                vond_log_warning, log_category);
        // The popped name is written, not the argument, so even a wrong name still yields a
        // closing tag that matches the opening one.
        write_escaped(entry->name);
        delete entry;
    }
    write(">\n");
}

void vond_xml_writer::write_newline() {
    write("\n");
}

void vond_xml_writer::write_empty_tag(const char *name, const char *attributes) {
    if (!name) {
        library_log_message("Error in vond_xml_writer::write_empty_tag(), NULL tag.",
                            vond_log_misuse, log_category);
        return;
    }
    write_indent();
    write("<");
    write_escaped(name);
    // Attributes are written without escaping; the tag closes itself, so nothing is pushed and
    // depth is unchanged.
    if (attributes) {
        write(" ");
        write(attributes);
    }
    write(" />\n");
}

void vond_xml_writer::write_cdata(const void *bytes, int length) {
    static const char digits[] = "0123456789abcdef";
    const unsigned char *data = static_cast<const unsigned char *>(bytes);
    write("<![CDATA[\n");
    // Each row holds 32 bytes: 64 hex digits, a newline and a NUL fill the 66 bytes.
    char row[32 * 2 + 2];
    int used = 0;
    for (int i = 0; data && i < length; i++) {
        row[used++] = digits[data[i] >> 4];
        row[used++] = digits[data[i] & 15];
        if (used == 64) {
            row[used++] = '\n';
            row[used] = 0;
            write(row);
            used = 0;
        }
    }
    if (used) {
        row[used++] = '\n';
        row[used] = 0;
        write(row);
    }
    write("]]>\n");
}

vond_xml_file_writer::vond_xml_file_writer(FILE *file) : file(file) {
    if (!file) {
        library_log_message(
            "Error in vond_xml_file_writer::vond_xml_file_writer(), NULL file handle.",
            vond_log_critical, log_category);
        write_failed = 1;
    }
}

void vond_xml_file_writer::write(const char *text) {
    if (!file) return;
    // Once set, write_failed is never cleared here, so a single failed write stays recorded.
    if (fputs(text, file) == EOF) write_failed = 1;
}
