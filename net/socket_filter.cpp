/*
 * Gives output filters pooled storage and tracks overflow for the accumulator. operator new hands
 * out a pool block for any request the size of an accumulator, and a malloc block for any other
 * size. operator delete returns accumulator-sized blocks to the pool. Each accumulator write goes
 * into its data queue, and a refused write sets overflow_flag, which has_overflowed then merges
 * along next_filter.
 */
#include "net/socket_filter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/log_sink.h"
#include "runtime/pool.h"

namespace {

// Blocks are exactly one accumulator in size, and operator new and delete choose pool or heap by
// comparing against that size.
vond_bulk_pool accumulator_pool = {nullptr, "vond_server_socket_filter_accumulator", 1024,
                                   (int32_t)sizeof(vond_server_socket_filter_accumulator)};

} // namespace

void *vond_server_socket_filter::operator new(size_t size) {
    if (size == sizeof(vond_server_socket_filter_accumulator)) return accumulator_pool.get();
    void *memory = malloc(size);
    if (!memory) {
        library_log_message(
            "Error in vond_server_socket_filter memory allocation, malloc failed.  Exiting.",
            vond_log_critical, vond_log_server_sockets);
        exit(1);
    }
    return memory;
}

void vond_server_socket_filter::operator delete(void *memory, size_t size) {
    if (!memory) return;
    if (size == sizeof(vond_server_socket_filter_accumulator)) {
        accumulator_pool.put(memory);
        return;
    }
    char line[160];
    snprintf(line, sizeof line,
             "SEVERE Error in vond_server_socket_filter memory allocation - delete called with "
             "size %d!  Orphaning "
             "memory.",
             (int)size);
    library_log_message(line, vond_log_critical, vond_log_server_sockets);
}

// Recurses to the end of the chain, and each filter stores the merged flag. For example, flags 0,
// 0 and 1 all read 1 after one call on the head.
int vond_server_socket_filter::has_overflowed() {
    int result = overflow_flag;
    if (next_filter) result |= next_filter->has_overflowed();
    overflow_flag = result;
    return result;
}

void vond_server_socket_filter_accumulator::put_char(unsigned char c) {
    if (!queue.put_char(c)) overflow_flag = 1;
}

void vond_server_socket_filter_accumulator::write_string(const char *text) {
    // Null or empty text returns before the queue is touched, so it never sets the overflow flag.
    if (!text || !text[0]) return;
    if (queue.write_string(text) == 0) overflow_flag = 1;
}

void vond_server_socket_filter_accumulator::write_data(const void *data, int n) {
    if (!data || n <= 0) return;
    if (queue.write_data(data, n) == 0) overflow_flag = 1;
}
