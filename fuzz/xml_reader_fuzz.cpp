// Any bytes as a configuration file, read the way the configuration code
// reads one: declaration line, then elements walked, values read as text or
// numbers, unknown elements skipped. Nothing may crash, hang or leak, and the
// open-element count must stay within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/debug_log.h"
#include "runtime/log_sink.h"
#include "runtime/xml_reader.h"

namespace {

class bytes_reader : public vond_xml_reader {
  public:
    bytes_reader(const uint8_t *data, size_t size) : data(data), size(size) {}
    int read_byte() override { return at < size ? data[at++] : -1; }
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

void walk(bytes_reader &reader, int choice) {
    char tag[1000], text[1000];
    int number = 0;
    while (reader.read_tag(tag, sizeof tag)) {
        if (reader.depth() > vond_xml_reader::max_depth) abort();
        switch ((choice + tag[0]) % 4) {
        case 0:
            if (reader.read_data(text, sizeof text) && strlen(text) >= sizeof text) abort();
            break;
        case 1:
            reader.read_data(&number);
            break;
        case 2:
            reader.skip_data();
            break;
        default:
            walk(reader, choice + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int quiet = (debug_log_level = 0, library_log_disable(), 1);
    (void)quiet;
    if (size < 1) return 0;
    int choice = data[0];
    bytes_reader reader(data + 1, size - 1);
    char line[200];
    size_t n = 0;
    int c;
    while (n < sizeof line - 1 && (c = reader.read_byte()) != -1 && c != '\n')
        line[n++] = char(c);
    line[n] = 0;
    vond_xml_reader::check_xml_header_string(line);
    walk(reader, choice);
    unsigned char blob[64];
    reader.read_cdata(blob, sizeof blob);
    return 0;
}
