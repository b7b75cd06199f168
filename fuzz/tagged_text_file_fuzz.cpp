// Any bytes as a tagged text file, read from memory as from disk. The first
// byte picks the reader. An extra-description list that was read is written
// and read again: the second reading gives the same records, and writing
// those gives the same text. The other readers never report more characters
// than their buffer holds, and a table row never writes outside its table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/log_sink.h"
#include "runtime/tagged_text_file.h"

namespace {

// A stdio stream over a copy of the bytes (fmemopen wants a writable buffer
// of at least one byte: an empty file is /dev/null).
struct memory_file {
    memory_file(const uint8_t *data, size_t size) : bytes(data, data + size) {
        file = size ? fmemopen(bytes.data(), size, "r") : fopen("/dev/null", "r");
    }
    ~memory_file() {
        if (file) fclose(file);
    }
    std::vector<uint8_t> bytes;
    FILE *file;
};

// What print_extra_list writes.
struct written {
    explicit written(const extra_desc *list) {
        FILE *out = open_memstream(&buffer, &size);
        if (!out) abort();
        if (print_extra_list(out, list) != 1) abort();
        fclose(out);
    }
    ~written() { free(buffer); }
    char *buffer = nullptr;
    size_t size = 0;
};

bool same_text(const char *a, const char *b) {
    if (!a || !b) return a == b;
    return !strcmp(a, b);
}

bool same_lists(const extra_desc *a, const extra_desc *b) {
    for (; a && b; a = a->next, b = b->next)
        if (a->e0 != b->e0 || a->e1 != b->e1 || a->e2 != b->e2 || a->e3 != b->e3 ||
            !same_text(a->a_text, b->a_text) || !same_text(a->s_text, b->s_text) ||
            !same_text(a->l_text, b->l_text))
            return false;
    return !a && !b;
}

void extra_list_round_trip(FILE *file) {
    extra_desc *list = nullptr;
    int count = fget_extra_list(file, &list);
    int length = 0;
    for (const extra_desc *r = list; r; r = r->next)
        length++;
    if (count != length) abort();
    written first(list);
    memory_file again(reinterpret_cast<const uint8_t *>(first.buffer), first.size);
    extra_desc *read_again = nullptr;
    if (fget_extra_list(again.file, &read_again) != count || !same_lists(list, read_again)) abort();
    written second(read_again);
    if (first.size != second.size || memcmp(first.buffer, second.buffer, first.size)) abort();
    extra_desc *copy = extra_list_copy(list);
    if (!same_lists(list, copy)) abort();
    extra_list_free(&list);
    extra_list_free(&read_again);
    extra_list_free(&copy);
}

void check_length(int result, int size) {
    if (result < 0 || result > size) abort();
}

// The readers one after another, in an order and with buffer sizes taken
// from the bytes themselves.
void mixed_readers(FILE *file, uint8_t choice) {
    char text[64];
    int32_t numbers[12];
    double doubles[12];
    int32_t table[25];
    uint8_t byte_table[25];
    for (int step = 0; step < 64 && !feof(file); step++) {
        int size = 1 + (choice + step * 7) % 63;
        switch ((choice + step) % 10) {
        case 0:
            check_length(fget_tag(file, text, size), size);
            break;
        case 1:
            check_length(fget_long(file, text, size), size);
            break;
        case 2:
            check_length(fget_block(file, numbers), 12);
            break;
        case 3:
            check_length(fget_dblock(file, doubles), 12);
            break;
        case 4:
            check_length(fget_hash_line(file, text, size), size);
            break;
        case 5:
            check_length(fget_tilde_text(file, text, size), size < 3 ? 0 : size - 1);
            break;
        case 6:
            check_length(fget_semicolon_text(file, text, size), size);
            break;
        case 7:
            fget_line_starts_with(file, "#VERSION");
            break;
        case 8:
            if (fget_tag(file, text, sizeof text) > 1)
                fget_int_table_row(file, text + 1, table, 25);
            break;
        default:
            if (fget_tag(file, text, sizeof text) > 1)
                fget_byte_table_row(file, text + 1, byte_table, 25);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int quiet = (library_log_disable(), 1);
    (void)quiet;
    if (size < 1) return 0;
    memory_file in(data + 1, size - 1);
    if (!in.file) abort();
    switch (data[0] % 3) {
    case 0:
        extra_list_round_trip(in.file);
        break;
    case 1: {
        extra_desc *list = nullptr;
        fget_key_text_list(in.file, &list);
        extra_list_free(&list);
        break;
    }
    default:
        mixed_readers(in.file, data[0]);
    }
    return 0;
}
