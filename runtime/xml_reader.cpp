/*
 * Implements the pull reader as a small tokenizer over bytes that a subclass supplies through
 * read_byte. Every byte passes through next_byte, which enforces the byte limit; read_block
 * collects text up to the next '<' or '>', and skip_chunk discards text up to the next '<'.
 * read_tag, read_data, skip_data and read_cdata combine these two, so each call picks up just
 * after the bracket where the previous one stopped. The open-element stack and open_count are kept
 * in step through push_entry and pop_stack_entry. The flags is_corrupt, at_end and rejected_block
 * are set and never cleared; they feed read_whole, and is_corrupt stops later reads.
 */
#include "runtime/xml_reader.h"

#include <cstring>

#include "runtime/command_words.h"
#include "runtime/fixed_string.h"
#include "runtime/log_sink.h"

namespace {

const int log_category = 6;

void warn(const char *text) {
    library_log_message(text, vond_log_warning, log_category);
}

void misuse(const char *text) {
    library_log_message(text, vond_log_misuse, log_category);
}

void header_warning(const char *what) {
    vond_fixed_string line;
    line.assign("Warning in vond_xml_reader::check_xml_header_string(), ");
    line.append(what);
    library_log_message(line.text(), vond_log_notice, log_category);
}

const char *skip_spaces(const char *p) {
    while (*p == ' ')
        p++;
    return p;
}

// One pseudo-attribute: name, optional spaces, '=', optional spaces, a quoted
// value, optional spaces. The text after it, or NULL (logged).
const char *read_pseudo_attribute(const char *p, const char *name) {
    vond_fixed_string what;
    // Both callers reach here only after matching name at p, so skipping strlen(name) lands just
    // past it; for p at "version = \"1.0\" encoding", the result points at "encoding".
    p = skip_spaces(p + strlen(name));
    if (*p != '=') {
        what.assign("'");
        what.append(name);
        what.append("' tag found, but no ");
        what.append(name);
        what.append(".");
        header_warning(what.text());
        return nullptr;
    }
    p = skip_spaces(p + 1);
    if (*p != '"') {
        what.assign("'");
        what.append(name);
        what.append("' tag found, but no opening ");
        what.append(name);
        what.append(" quote.");
        header_warning(what.text());
        return nullptr;
    }
    const char *close = strchr(p + 1, '"');
    if (!close) {
        what.assign("'");
        what.append(name);
        what.append("' tag found, but no closing ");
        what.append(name);
        what.append(" quote.");
        header_warning(what.text());
        return nullptr;
    }
    return skip_spaces(close + 1);
}

// The value of a numeric character reference "&#N;" or "&#xN;" at text
// (which starts with "&#"), 1 to 255, and its length; 0 when it is none.
int numeric_reference(const char *text, int *length) {
    // Example: "&#65;" reads 6, then 65, stops at ';' and gives 65 with length 5; "&#x41;" gives
    // 65 with length 6.
    const char *p = text + 2;
    int hex = *p == 'x' || *p == 'X';
    if (hex) p++;
    unsigned value = 0;
    int digits = 0;
    for (;; p++, digits++) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (hex && *p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (hex && *p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            break;
        value = value * (hex ? 16 : 10) + unsigned(d);
        // Checked after each digit, so "&#256;" is refused as soon as 256 is reached, and long
        // digit runs cannot overflow.
        if (value > 255) return 0;
    }
    // A zero value is refused too, so a reference can never put a NUL into the text being decoded.
    if (!digits || *p != ';' || value == 0) return 0;
    *length = int(p + 1 - text);
    return int(value);
}

} // namespace

vond_xml_reader::~vond_xml_reader() {
    vond_xml_stack_free(&stack);
}

int vond_xml_reader::check_xml_header_string(const char *line) {
    if (!line || !word_equals(line, "<?xml")) {
        header_warning("missing opening '<?xml' tag.");
        return 0;
    }
    const char *p = next_arg(line);
    int have_version = 0, have_encoding = 0, words = 0;
    // The loop ends at the "?>" that closes the declaration or at the end of the line; version and
    // encoding may come in either order, but any other pseudo-attribute fails the whole check.
    while (p && *p && strncmp(p, "?>", 2) != 0) {
        if (!strncmp(p, "version", 7)) {
            p = read_pseudo_attribute(p, "version");
            have_version = 1;
        } else if (!strncmp(p, "encoding", 8)) {
            p = read_pseudo_attribute(p, "encoding");
            have_encoding = 1;
        } else {
            header_warning("unknown tag found.");
            return 0;
        }
        if (!p) return 0;
        words++;
    }
    if (!words || (!have_version && !have_encoding)) {
        header_warning("didn't get either version or encoding.");
        return 0;
    }
    if (!have_version) {
        header_warning("didn't get version.");
        return 0;
    }
    if (!have_encoding) {
        header_warning("didn't get encoding.");
        return 0;
    }
    return 1;
}

int vond_xml_reader::next_byte() {
    // The limit is checked before reading, so exactly byte_limit bytes can be taken; the warning
    // is logged only the first time.
    if (bytes_read >= byte_limit) {
        if (!is_corrupt) {
            char line[120];
            snprintf(line, sizeof line,
                     "Warning in vond_xml_reader::read_byte(), input longer than %ld bytes, file "
                     "corrupt.",
                     byte_limit);
            warn(line);
        }
        is_corrupt = 1;
        return -1;
    }
    bytes_read++;
    return read_byte();
}

int vond_xml_reader::read_block(char *buffer, int size, int tag_mode) {
    if (!buffer) {
        misuse("Error in vond_xml_reader::read_block(), NULL dest?");
        return 0;
    }
    if (size < 1) {
        misuse("Error in vond_xml_reader::read_block(), dest is too small?");
        return 0;
    }
    int stored = 0, unprintable = 0, c;
    // Bytes past size-1 are still consumed up to the bracket but dropped, so an over-long value is
    // cut without leaving the stream inside it; only stored bytes are checked for printability.
    while ((c = next_byte()) != -1 && c != '<' && c != '>') {
        if (stored < size - 1) {
            buffer[stored++] = char(c);
            if (c < 32 || c > 126) unprintable++;
        }
    }
    // The terminating bracket is consumed but not stored, so the next read starts just after it.
    buffer[stored] = 0;
    if (c == -1) {
        at_end = 1;
        rejected_block = 1;
        warn("Warning in vond_xml_reader::read_block(), file corruption - got EOF before trailing "
             "bracket.");
        return 0;
    }
    if (tag_mode && c == '<')
        warn("Warning in vond_xml_reader::read_block(), got second open bracket?");
    if (!tag_mode && c == '>')
        warn("Warning in vond_xml_reader::read_block(), got second closing bracket?");
    // A rejected block has still been consumed: the stream has moved past it, and read_whole now
    // reports 0.
    if (unprintable) {
        rejected_block = 1;
        return 0;
    }
    // Decoding happens only after the printable check, so "&#10;" yields a newline even though a
    // raw newline rejects the block.
    compact_string(buffer);
    return 1;
}

int vond_xml_reader::skip_chunk() {
    int c;
    while ((c = next_byte()) != -1 && c != '<') {
        if (c == '>') warn("Warning in vond_xml_reader::skip_chunk(), got closing bracket?");
    }
    if (c == -1) at_end = 1;
    return c == '<';
}

// Decodes in place: each escape is at least as long as the byte it stands for, so out never passes
// in; "a&lt;b" becomes "a<b".
void vond_xml_reader::compact_string(char *text) {
    char *out = text;
    for (const char *in = text; *in;) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        int length = 0, value = 0;
        if (!strncmp(in, "&lt;", 4)) {
            value = '<';
            length = 4;
        } else if (!strncmp(in, "&gt;", 4)) {
            value = '>';
            length = 4;
        } else if (!strncmp(in, "&amp;", 5)) {
            value = '&';
            length = 5;
        } else if (in[1] == '#') {
            value = numeric_reference(in, &length);
        }
        // An unrecognised '&' is kept as a literal and scanning resumes at the next byte, so
        // "&foo;" stays unchanged.
        if (!value) {
            warn("Warning in vond_xml_reader::compact_string(), unknown '&' conversion found?");
            *out++ = *in++;
            continue;
        }
        *out++ = char(value);
        in += length;
    }
    *out = 0;
}

int vond_xml_reader::push_entry(const char *text) {
    // open_count mirrors the stack's length, so the check needs no walk; the 65th nested opening
    // tag marks the input corrupt and is not pushed.
    if (open_count >= max_depth) {
        if (!is_corrupt)
            warn("Warning in vond_xml_reader::read_tag(), elements nested deeper than 64, file "
                 "corrupt.");
        is_corrupt = 1;
        return 0;
    }
    vond_xml_stack_push(&stack, text);
    open_count++;
    return 1;
}

void vond_xml_reader::pop_stack_entry(const char *tag_text) {
    vond_fixed_string line;
    const char *name = tag_text;
    // A name without the leading '/' is warned about, but it is still compared and popped as it
    // stands.
    if (tag_text[0] != '/') {
        line.assign("Warning in vond_xml_reader::pop_stack_entry() - got bad closing tag '");
        line.append(tag_text);
        line.append("'?");
        warn(line.text());
    } else {
        name = tag_text + 1;
    }
    vond_xml_stack_entry *top = vond_xml_stack_pop(&stack);
    if (!top) {
        line.assign("Warning in vond_xml_reader::pop_stack_entry() - closing tag '");
        line.append(name);
        line.append("' with no element open.");
        warn(line.text());
        return;
    }
    // The entry is popped even when the names differ, so one mismatched closing tag does not leave
    // the stack out of step.
    open_count--;
    if (strcmp(name, top->name) != 0) {
        line.assign("Warning in vond_xml_reader::pop_stack_entry() - popped tag '");
        line.append(name);
        line.append("' did not match expected tag '");
        line.append(top->name);
        line.append("'.");
        warn(line.text());
    }
    delete top;
}

int vond_xml_reader::read_tag(char *buffer, int size) {
    if (!buffer) {
        misuse("Error in vond_xml_reader::read_tag(), NULL dest?");
        return 0;
    }
    if (size < 1) {
        misuse("Error in vond_xml_reader::read_tag(), dest is too small?");
        return 0;
    }
    buffer[0] = 0;
    // skip_chunk discards any text before the next '<'; read_block then takes everything up to
    // '>', so "<item>" yields "item".
    if (is_corrupt || !skip_chunk()) return 0;
    if (!read_block(buffer, size, 1)) return 0;
    // A closing tag is consumed here and lowers depth() by one, yet the call gives 0 like the end
    // of input.
    if (buffer[0] == '/') {
        pop_stack_entry(buffer);
        return 0;
    }
    return push_entry(buffer);
}

int vond_xml_reader::read_data(char *buffer, int size) {
    if (!buffer) {
        misuse("Error in vond_xml_reader::read_data(char[]), NULL dest?");
        return 0;
    }
    if (size < 1) {
        misuse("Error in vond_xml_reader::read_data(char[]), dest is too small?");
        return 0;
    }
    buffer[0] = 0;
    // Outside tag mode the value ends at the '<' that opens the closing tag; read_block consumes
    // it, so the next block starts at "/name".
    if (is_corrupt || !read_block(buffer, size, 0)) return 0;
    char closing[1000];
    // A file cut short inside the closing tag does not give a value.
    if (!read_block(closing, sizeof closing, 1)) return 0;
    pop_stack_entry(closing);
    return 1;
}

int vond_xml_reader::read_data(int *out) {
    if (!out) {
        misuse("Error in vond_xml_reader::read_data(int), NULL dest?");
        return 0;
    }
    char value[100];
    // A rejected value returns before the closing tag is read, leaving the element open as in the
    // string form.
    if (is_corrupt || !read_block(value, sizeof value, 0)) return 0;
    char closing[1000];
    int number = 0;
    int is_number = parse_integer_arg(value, &number);
    if (!is_number) {
        vond_fixed_string line;
        line.assign("Warning in vond_xml_reader::read_data(int) - got non-number'");
        line.append(value);
        line.append("'.");
        warn(line.text());
    }
    // The closing tag is read even for a non-number, so the element is closed before 0 is
    // returned.
    if (!read_block(closing, sizeof closing, 1)) return 0;
    pop_stack_entry(closing);
    if (!is_number) return 0;
    *out = number;
    return 1;
}

int vond_xml_reader::skip_data() {
    if (!stack) {
        misuse("Error in vond_xml_reader::skip_data() - you must read at least the opening tag "
               "before skipping data.");
        return 0;
    }
    // The top entry marks the element to skip: a closing tag seen while it is still on top ends
    // that element. With "a" open, "<b>1</b></a>" pushes b, pops it, then pops a and returns 1.
    const vond_xml_stack_entry *remembered = stack;
    char text[1000];
    while (!is_corrupt) {
        if (!skip_chunk()) {
            warn("Warning in vond_xml_reader::skip_data() - unable to read chunk?");
            return 0;
        }
        if (!read_block(text, sizeof text, 1)) {
            warn("Warning in vond_xml_reader::skip_data() - unable to read block?");
            return 0;
        }
        // Blocks starting with '!' are neither pushed nor popped.
        if (text[0] == '!') continue;
        if (text[0] == '/') {
            int last = stack == remembered;
            pop_stack_entry(text);
            if (last) return 1;
        } else if (!push_entry(text)) {
            return 0;
        }
    }
    return 0;
}

int vond_xml_reader::read_cdata(void *buffer, int size) {
    unsigned char *out = static_cast<unsigned char *>(buffer);
    if (is_corrupt || !out || size < 1 || !skip_chunk()) return 0;
    // The eight header bytes must follow the '<' exactly, with nothing between them.
    static const char header[] = "![CDATA[";
    for (int i = 0; i < 8; i++) {
        if (next_byte() != header[i]) {
            warn("Warning in vond_xml_reader::read_cdata(), did not get ![CDATA[ header.");
            return 0;
        }
    }
    int count = 0, high = -1, c;
    // Only hex digits count: newlines and the "]]" before the closing '>' are skipped, and digits
    // pair up across them, so "4a\n0F" gives 0x4a and 0x0f; a lone trailing digit is dropped.
    while ((c = next_byte()) != -1 && c != '<' && c != '>') {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) continue;
        if (high < 0) {
            high = d;
            continue;
        }
        // Pairs past size are decoded and discarded, so the returned count never exceeds size.
        if (count < size) out[count++] = (unsigned char)(high << 4 | d);
        high = -1;
    }
    if (c == -1) at_end = 1;
    // Consumes the rest of the enclosing element through its closing tag, which also pops that
    // element from the stack.
    skip_data();
    return count;
}

vond_xml_file_reader::vond_xml_file_reader(FILE *file) : file(file) {
    if (!file)
        library_log_message(
            "Error in vond_xml_file_reader::vond_xml_file_reader(), NULL file handle.",
            vond_log_critical, log_category);
}

// fgetc gives a byte as 0-255 or EOF; EOF is mapped to the -1 that read_byte's callers expect.
int vond_xml_file_reader::read_byte() {
    if (!file) return -1;
    int c = fgetc(file);
    return c == EOF ? -1 : c;
}
