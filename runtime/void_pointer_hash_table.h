// vond_void_pointer_hash_table: a chained hash table of untyped pointers whose
// users supply the hash and match functions. It never owns what it holds.
// Buckets double when the table holds more than two things per bucket; each
// node keeps its hash, so growing never calls the user's functions. No lock.
#pragma once

#include <cstddef>
#include <cstdint>

// The one-at-a-time string hash (all arithmetic modulo 2^32): the bytes, then
// the four bytes of the length, least significant first. "" hashes to
// 0x1aad0981. NULL hashes like "".
int32_t vond_hash_string(const char *text);
// The same steps over a byte block, starting from 0x5d3b915d plus its length.
int32_t vond_hash_bytes(const void *bytes, int32_t length);

// For tests: the allocator behind bucket arrays and nodes (NULL restores
// malloc). It may return NULL to simulate exhausted memory.
void vond_hash_table_set_allocator(void *(*allocate)(size_t));

struct vond_void_pointer_hash_node {
    void *thing;
    vond_void_pointer_hash_node *next;
    int32_t hash;
};

class vond_void_pointer_hash_table {
  public:
    typedef int32_t (*hash_thing_function)(const void *thing);
    typedef int32_t (*hash_key_function)(const void *key);
    typedef int (*compare_function)(const void *thing, const void *key);

    vond_void_pointer_hash_table(hash_thing_function hash_thing, hash_key_function hash_key,
                                 compare_function compare);
    ~vond_void_pointer_hash_table();
    vond_void_pointer_hash_table(const vond_void_pointer_hash_table &) = delete;
    vond_void_pointer_hash_table &operator=(const vond_void_pointer_hash_table &) = delete;

    // 1 stored; 0 for a duplicate pointer or when no node could be allocated
    // (the table is then unchanged).
    int add(void *thing);
    // The first thing in the key's bucket that matches (the most recently
    // added first), or NULL.
    void *find(const void *key) const;
    // 1 when this very pointer was stored and is now removed.
    int remove(void *thing);
    // Deletes every node; the things are not touched.
    void remove_all();
    // Doubles the bucket array; on an allocation failure the old one stays.
    void expand_hash_table();

    int32_t get_count() const { return count; }
    int32_t get_capacity() const { return capacity; }

    hash_thing_function hash_thing;
    hash_key_function hash_key;
    compare_function compare;
    vond_void_pointer_hash_node **buckets;
    int32_t capacity;
    int32_t mask;
    int32_t count;

  private:
    int allocate_initial_buckets();
};

// A snapshot of every stored thing, bucket by bucket.
class vond_void_pointer_hash_table_contents {
  public:
    explicit vond_void_pointer_hash_table_contents(const vond_void_pointer_hash_table &table);
    ~vond_void_pointer_hash_table_contents();
    vond_void_pointer_hash_table_contents(const vond_void_pointer_hash_table_contents &) = delete;
    vond_void_pointer_hash_table_contents &
    operator=(const vond_void_pointer_hash_table_contents &) = delete;

    void **things = nullptr;
    int32_t count = 0;
};
