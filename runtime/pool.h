// Typed free-list pools: fixed-size objects carved from large blocks and
// recycled through a free list; memory is never returned to the system. A
// pool that cannot allocate even one object ends the process with status 1.
// Pools take no lock: each must be used by one thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// A block of objects already threaded into a free list (last link NULL).
// Slots are object_size rounded up to whole pointers; block_bytes / slot size
// objects, at least one. Never returns NULL.
void *vond_bulk_allocate(int32_t object_size, const char *type_name, int32_t block_bytes);

// Total bytes and blocks allocated by all pools; either pointer may be NULL.
void vond_bulk_allocation_stats(int64_t *bytes_out, int32_t *blocks_out);

// The size of one slot for an object of object_size bytes.
int64_t vond_bulk_slot_size(int32_t object_size);

// For tests: the allocator behind vond_bulk_allocate (NULL restores malloc).
void vond_bulk_set_allocator(void *(*allocate)(size_t));

struct vond_bulk_pool {
    void *head;
    const char *type_name;
    int32_t block_bytes;
    int32_t object_size;

    void refill();

    // An uninitialised object; the caller sets it up.
    void *get() {
        if (!head) refill();
        void *object = head;
        head = *static_cast<void **>(object);
        return object;
    }
    // Hands object back; it is the next one get() returns.
    void put(void *object) {
        *static_cast<void **>(object) = head;
        head = object;
    }
};

// A pool of T: raw storage for one T per get(); the user constructs and
// destroys the T in place.
template <class T> struct vond_typed_pool {
    static_assert(alignof(T) <= alignof(void *), "pool slots are pointer-aligned");

    vond_bulk_pool pool;

    constexpr vond_typed_pool(const char *type_name, int32_t block_bytes)
        : pool{nullptr, type_name, block_bytes, (int32_t)sizeof(T)} {}

    T *get() { return static_cast<T *>(pool.get()); }
    void put(T *object) { pool.put(object); }
};
