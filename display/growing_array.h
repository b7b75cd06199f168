// vond_growing_array<T>: an append-mostly array of plain records that never
// moves its contents when it grows. It reserves a large stretch of address
// space once and lets the kernel supply pages as they are first written, so
// growth costs no copying (no stall when a huge scrollback grows by one more
// step) and untouched capacity is not resident. Where the reservation is
// refused it falls back to ordinary reallocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The untyped store behind the template.
class vond_growing_bytes {
  public:
    explicit vond_growing_bytes(size_t reserve_bytes) : reserve_bytes(reserve_bytes) {}
    ~vond_growing_bytes();
    vond_growing_bytes(const vond_growing_bytes &) = delete;
    vond_growing_bytes &operator=(const vond_growing_bytes &) = delete;

    // Room for at least bytes in all; the contents stay where they are
    // unless the fallback has to move them. Ends the program when no memory
    // can be had, as an exhausted pool does.
    void ensure(size_t bytes);
    // Gives the pages up (the size is the owner's business).
    void release();
    char *data() const { return base; }
    size_t capacity() const { return usable; }

  private:
    size_t reserve_bytes;
    char *base = nullptr;
    size_t usable = 0;
    bool mapped = false;
};

template <class T> class vond_growing_array {
    static_assert(std::is_trivially_copyable<T>::value, "plain records only");

  public:
    explicit vond_growing_array(size_t reserve_count) : store(reserve_count * sizeof(T)) {}

    void push_back(const T &value) {
        if ((count + 1) * sizeof(T) > store.capacity()) store.ensure((count + 1) * sizeof(T));
        memcpy(store.data() + count * sizeof(T), &value, sizeof(T));
        ++count;
    }
    // Appends n values and returns where they went.
    T *grow(size_t n) {
        store.ensure((count + n) * sizeof(T));
        T *at = data() + count;
        count += n;
        return at;
    }
    void shrink_to(size_t n) {
        if (n < count) count = n;
    }
    void clear() {
        count = 0;
        store.release();
    }
    T *data() const { return reinterpret_cast<T *>(store.data()); }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }
    T &back() { return data()[count - 1]; }
    const T &back() const { return data()[count - 1]; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    size_t capacity_bytes() const { return store.capacity(); }

  private:
    vond_growing_bytes store;
    size_t count = 0;
};
