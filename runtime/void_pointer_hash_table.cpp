/*
 * Implements the chained pointer table declared alongside it and the two hash functions its users
 * may feed it. Stored things hang in singly linked nodes, one list per bucket. The bucket array's
 * size is a power of two, so a hash is reduced to a bucket by masking. Each node caches the hash
 * computed when it was added, which lets expansion rehash without calling back into user code.
 * Bucket arrays and nodes come from a replaceable allocator and are released with free; the
 * snapshot class copies the stored pointers into a malloc'd array.
 */
#include "runtime/void_pointer_hash_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/log_sink.h"

namespace {

// Every bucket array and node comes from here and is released with free, so a replacement must
// return memory that free accepts.
void *(*table_allocate)(size_t) = malloc;

enum { initial_capacity = 256, long_chain = 50 };

// Unsigned throughout: the mixing relies on wrap-around.
inline uint32_t mix(uint32_t h, uint8_t c) {
    h += c;
    h += h << 10;
    h ^= h >> 6;
    return h;
}

inline uint32_t finish(uint32_t h) {
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

// Zeroes the array so every bucket starts as an empty chain; when the allocator fails, NULL is
// passed straight back.
vond_void_pointer_hash_node **new_bucket_array(int32_t capacity) {
    size_t bytes = (size_t)capacity * sizeof(vond_void_pointer_hash_node *);
    auto **array = static_cast<vond_void_pointer_hash_node **>(table_allocate(bytes));
    if (array) memset(array, 0, bytes);
    return array;
}

} // namespace

void vond_hash_table_set_allocator(void *(*allocate)(size_t)) {
    table_allocate = allocate ? allocate : malloc;
}

int32_t vond_hash_string(const char *text) {
    if (!text) text = "";
    uint32_t h = 0x5d3b915du;
    uint32_t length = 0;
    for (const char *p = text; *p; p++, length++)
        h = mix(h, (uint8_t)*p);
    // The length is mixed in one byte at a time, least significant first: a 300-character string
    // adds 0x2C, 0x01, 0 and 0.
    for (int i = 0; i < 4; i++)
        h = mix(h, (uint8_t)(length >> (8 * i)));
    return (int32_t)finish(h);
}

int32_t vond_hash_bytes(const void *bytes, int32_t length) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    if (!p || length < 0) length = 0;
    // The length is folded into the seed instead of appended as bytes; a NULL block or a negative
    // length is hashed as an empty block.
    uint32_t h = 0x5d3b915du + (uint32_t)length;
    for (int32_t i = 0; i < length; i++)
        h = mix(h, p[i]);
    return (int32_t)finish(h);
}

vond_void_pointer_hash_table::vond_void_pointer_hash_table(hash_thing_function thing_hash,
                                                           hash_key_function key_hash,
                                                           compare_function matches)
    : hash_thing(thing_hash), hash_key(key_hash), compare(matches), buckets(nullptr), capacity(0),
      mask(0), count(0) {
    // On failure buckets stays NULL and capacity 0; add tries again, and find and remove report
    // nothing found.
    allocate_initial_buckets();
}

int vond_void_pointer_hash_table::allocate_initial_buckets() {
    buckets = new_bucket_array(initial_capacity);
    if (!buckets) {
        library_log_message("Error in vond_void_pointer_hash_table(), initial table alloc failed.",
                            vond_log_critical, vond_log_utilities);
        capacity = mask = 0;
        return 0;
    }
    capacity = initial_capacity;
    // With capacity 256 the mask is 255, so even a negative hash such as -1 lands in a valid
    // bucket, here 255.
    mask = capacity - 1;
    return 1;
}

vond_void_pointer_hash_table::~vond_void_pointer_hash_table() {
    remove_all();
    free(buckets);
}

void vond_void_pointer_hash_table::remove_all() {
    for (int32_t i = 0; i < capacity; i++) {
        vond_void_pointer_hash_node *node = buckets[i];
        while (node) {
            vond_void_pointer_hash_node *next = node->next;
            free(node);
            node = next;
        }
        buckets[i] = nullptr;
    }
    count = 0;
}

int vond_void_pointer_hash_table::add(void *thing) {
    // A table whose first allocation failed tries again here.
    if (!buckets && !allocate_initial_buckets()) return 0;
    // Growth is checked before the insert: with 256 buckets, an add made when 129 things are
    // already stored first doubles the array to 512.
    if (count > capacity / 2) expand_hash_table();

    int32_t hash = hash_thing(thing);
    int32_t index = hash & mask;
    int chain = 0;
    // Duplicates are judged by pointer identity only, so two distinct things that compare would
    // match can both be stored.
    for (vond_void_pointer_hash_node *node = buckets[index]; node; node = node->next) {
        if (node->thing == thing) {
            library_log_message(
                "Error in vond_void_pointer_hash_table::add(), attempt to add duplicate thing.",
                vond_log_misuse, vond_log_utilities);
            return 0;
        }
        chain++;
    }
    if (chain > long_chain) {
        char line[160];
        snprintf(line, sizeof line,
                 "Error in vond_void_pointer_hash_table::add(), found %d things in bucket %d.",
                 chain, (int)index);
        library_log_message(line, vond_log_slow_path, vond_log_utilities);
    }
    auto *node = static_cast<vond_void_pointer_hash_node *>(
        table_allocate(sizeof(vond_void_pointer_hash_node)));
    if (!node) {
        library_log_message("Error in vond_void_pointer_hash_table::add(), node alloc failed.",
                            vond_log_error, vond_log_utilities);
        return 0;
    }
    node->thing = thing;
    // The cached hash lets expand_hash_table place the node without calling hash_thing again.
    node->hash = hash;
    node->next = buckets[index];
    buckets[index] = node;
    count++;
    return 1;
}

void *vond_void_pointer_hash_table::find(const void *key) const {
    if (!buckets) return nullptr;
    // Requires hash_key(key) to equal hash_thing(thing) for every thing the key matches; otherwise
    // the search looks in the wrong bucket.
    int32_t index = hash_key(key) & mask;
    for (vond_void_pointer_hash_node *node = buckets[index]; node; node = node->next)
        if (compare(node->thing, key)) return node->thing;
    return nullptr;
}

int vond_void_pointer_hash_table::remove(void *thing) {
    if (!buckets) return 0;
    // Walking a pointer to each link lets the head node and inner nodes be unlinked by the same
    // assignment.
    int32_t index = hash_thing(thing) & mask;
    for (vond_void_pointer_hash_node **link = &buckets[index]; *link; link = &(*link)->next) {
        vond_void_pointer_hash_node *node = *link;
        if (node->thing != thing) continue;
        *link = node->next;
        free(node);
        count--;
        return 1;
    }
    return 0;
}

void vond_void_pointer_hash_table::expand_hash_table() {
    if (!buckets) return;
    // Beyond this the doubled size would not fit the 32-bit fields.
    if (capacity > INT32_MAX / 2) return;
    int32_t new_capacity = capacity * 2;
    vond_void_pointer_hash_node **grown = new_bucket_array(new_capacity);
    if (!grown) {
        char line[200];
        snprintf(line, sizeof line,
                 "Error in vond_void_pointer_hash_table::expand_hash_table(), unable to allocate "
                 "table of size %d.  Using old table.",
                 (int)new_capacity);
        library_log_message(line, vond_log_error, vond_log_utilities);
        return;
    }
    // The new mask has one more bit, so a node in bucket i moves to bucket i or i plus the old
    // capacity: growing from 256 to 512, a cached hash of 300 moves from bucket 44 to bucket 300.
    int32_t new_mask = new_capacity - 1;
    for (int32_t i = 0; i < capacity; i++) {
        vond_void_pointer_hash_node *node = buckets[i];
        while (node) {
            vond_void_pointer_hash_node *next = node->next;
            int32_t index = node->hash & new_mask;
            node->next = grown[index];
            grown[index] = node;
            node = next;
        }
    }
    free(buckets);
    buckets = grown;
    capacity = new_capacity;
    mask = new_mask;
}

vond_void_pointer_hash_table_contents::vond_void_pointer_hash_table_contents(
    const vond_void_pointer_hash_table &table) {
    // With an empty table or a failed malloc, things stays NULL and count ends at 0.
    if (table.count > 0) things = static_cast<void **>(malloc(sizeof(void *) * table.count));
    int32_t found = 0;
    for (int32_t i = 0; i < table.capacity; i++)
        for (vond_void_pointer_hash_node *node = table.buckets[i]; node; node = node->next) {
            // Never write past the array sized from the cached count.
            if (things && found < table.count) things[found] = node->thing;
            found++;
        }
    if (found != table.count) {
        char line[200];
        snprintf(line, sizeof line,
                 "Error in vond_void_pointer_hash_table_contents::add(), found %d things but "
                 "cached table count was %d.",
                 (int)found, (int)table.count);
        library_log_message(line, vond_log_misuse, vond_log_utilities);
    }
    // count never exceeds the slots allocated: when the walk finds more things than the cached
    // count, only the first count of them were stored.
    count = things ? (found < table.count ? found : table.count) : 0;
}

vond_void_pointer_hash_table_contents::~vond_void_pointer_hash_table_contents() {
    free(things);
}
