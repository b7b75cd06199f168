/*
 * Grows by doubling, from the 64 inline slots into heap blocks. Each step copies the stored
 * pointers across and frees only a heap block it replaces, never the inline slots.
 */
#include "runtime/pointer_array.h"

#include <cstdlib>
#include <cstring>

#include "runtime/log_sink.h"

void vond_pointer_array::init() {
    count = 0;
    capacity = inline_capacity;
    data = inline_slots;
}

int vond_pointer_array::add(void *pointer) {
    if (count >= capacity) {
        // Doubling is refused above INT32_MAX / 2 so capacity cannot overflow int32_t; for example
        // 64 becomes 128, then 256.
        void **grown = capacity <= INT32_MAX / 2
                           ? static_cast<void **>(malloc(sizeof(void *) * (size_t)capacity * 2))
                           : nullptr;
        if (!grown) {
            library_log_message("Error in vond_pointer_array::add(), unable to grow array.",
                                vond_log_error, vond_log_utilities);
            return 0;
        }
        memcpy(grown, data, sizeof(void *) * (size_t)count);
        if (data != inline_slots) free(data);
        data = grown;
        capacity *= 2;
    }
    data[count++] = pointer;
    return 1;
}

void vond_pointer_array::remove_at(int32_t index) {
    if (index < 0 || index >= count) return;
    // Moves count - index - 1 pointers down one place; removing index 2 of 5 shifts elements 3 and
    // 4.
    memmove(&data[index], &data[index + 1], sizeof(void *) * (size_t)(count - index - 1));
    count--;
}

void vond_pointer_array::destroy() {
    if (data && data != inline_slots) free(data);
    init();
}
