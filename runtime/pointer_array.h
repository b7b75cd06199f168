// vond_pointer_array: a growable array of untyped pointers whose first 64
// slots live inside the object, so small lists never touch the heap. It owns
// its storage, never the pointers. Call init() first and destroy() last.
#pragma once

#include <cstdint>

class vond_pointer_array {
  public:
    enum { inline_capacity = 64 };

    void init();
    // 1 stored; 0 when the array is full and a larger one could not be
    // allocated (everything stored so far stays).
    int add(void *pointer);
    // Removes the element at index; the later ones move down one place. An
    // index outside 0..count-1 changes nothing.
    void remove_at(int32_t index);
    void destroy();

    void *get(int32_t index) const { return index >= 0 && index < count ? data[index] : nullptr; }
    int32_t size() const { return count; }

    void *inline_slots[inline_capacity];
    void **data;
    int32_t capacity;
    int32_t count;
};
