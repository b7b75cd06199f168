/*
 * Carves fixed-size objects out of large blocks. Each slot is rounded up to whole pointers, and a
 * block comes from the installed allocator or from malloc. Its slots are chained into a
 * null-terminated free list, and the first slot is returned. Byte and block totals are atomics
 * that any thread can read. If no block can be had, a single slot is tried, and if that fails too
 * the process exits.
 */
#include "runtime/pool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/log_sink.h"

namespace {

// Statistics may be read from any thread.
std::atomic<int64_t> total_bytes{0};
std::atomic<int32_t> total_blocks{0};
std::atomic<void *(*)(size_t)> allocator{nullptr};

void *allocate(size_t bytes) {
    void *(*fn)(size_t) = allocator.load();
    return fn ? fn(bytes) : malloc(bytes);
}

void log_allocation(const char *format, int64_t count, int64_t slot, const char *type_name,
                    int bits) {
    char line[1000];
    // The arguments follow the format's order: count, slot size, their product, then the type
    // name.
    snprintf(line, sizeof line, format, (long long)count, (long long)slot,
             (long long)(count * slot), type_name ? type_name : "(null)");
    library_log_message(line, bits, vond_log_pools);
}

void thread_slots(char *block, int64_t count, int64_t slot) {
    // The first pointer-sized bytes of each slot hold the next slot's address; the last slot holds
    // null.
    for (int64_t i = 0; i + 1 < count; i++)
        *reinterpret_cast<void **>(block + (size_t)i * slot) = block + (size_t)(i + 1) * slot;
    *reinterpret_cast<void **>(block + (size_t)(count - 1) * slot) = nullptr;
}

} // namespace

int64_t vond_bulk_slot_size(int32_t object_size) {
    // Every slot must hold the free-list link, aligned: whole pointers, not
    // whole 32-bit words, on a 64-bit system.
    const int64_t unit = sizeof(void *);
    // Rounds up to whole pointers. With 8-byte pointers, size 12 gives 2 units (16 bytes), and
    // size 0 gives 1 unit.
    int64_t units = ((int64_t)object_size + unit - 1) / unit;
    if (units <= 0) units = 1;
    return units * unit;
}

void *vond_bulk_allocate(int32_t object_size, const char *type_name, int32_t block_bytes) {
    int64_t slot = vond_bulk_slot_size(object_size);
    // For example, 4096-byte blocks of 16-byte slots give 256 objects; a slot larger than the
    // block still gets one.
    int64_t count = block_bytes / slot;
    if (count < 1) count = 1;
    log_allocation("Allocating %6lld objects of size %6lld (%9lld bytes), type '%s'", count, slot,
                   type_name, vond_log_progress);
    char *block = static_cast<char *>(allocate((size_t)count * slot));
    if (!block) {
        log_allocation(
            "Error in vond_bulk_allocate(), malloc failed for %6lld objects of size %6lld "
            "(%9lld bytes), type '%s'.  Trying single object.",
            count, slot, type_name, vond_log_critical);
        count = 1;
        block = static_cast<char *>(allocate((size_t)slot));
        if (!block) {
            log_allocation("Error in vond_bulk_allocate(), malloc failed for %6lld objects of size "
                           "%6lld (%9lld bytes), type '%s'.  Failing and exiting.",
                           1, slot, type_name, vond_log_critical);
            exit(1);
        }
    }
    total_bytes += (int64_t)count * slot;
    total_blocks++;
    thread_slots(block, count, slot);
    return block;
}

void vond_bulk_allocation_stats(int64_t *bytes_out, int32_t *blocks_out) {
    if (bytes_out) *bytes_out = total_bytes.load();
    if (blocks_out) *blocks_out = total_blocks.load();
}

void vond_bulk_set_allocator(void *(*allocate_fn)(size_t)) {
    allocator.store(allocate_fn);
}

void vond_bulk_pool::refill() {
    // The new block's first slot becomes head; whatever head held before is not kept.
    head = vond_bulk_allocate(object_size, type_name, block_bytes);
}
