/*
 * Seeding fills the 31-word table from a multiplicative chain, starts the two indices three apart
 * and discards 310 outputs. Each next adds the words at both indices, stores the sum at the front
 * one and steps both, wrapping at 31.
 */
#include "display/automap_random.h"

void automap_random::seed(uint32_t value) {
    // A zero seed would keep the whole chain at zero, so it is taken as 1.
    int32_t word = static_cast<int32_t>(value == 0 ? 1 : value);
    state[0] = word;
    // Park-Miller minimal standard by Schrage's method, as the C library
    // fills its table.
    for (int i = 1; i < degree; i++) {
        long hi = word / 127773;
        long lo = word % 127773;
        word = static_cast<int32_t>(16807 * lo - 2836 * hi);
        if (word < 0) word += 2147483647;
        state[i] = word;
    }
    front = separation;
    rear = 0;
    for (int i = 0; i < 10 * degree; i++)
        next();
}

int32_t automap_random::next() {
    uint32_t sum = static_cast<uint32_t>(state[front]) + static_cast<uint32_t>(state[rear]);
    state[front] = static_cast<int32_t>(sum);
    if (++front >= degree) front = 0;
    if (++rear >= degree) rear = 0;
    // Dropping the low bit of the 32-bit sum keeps results within 0 to 2147483647.
    return static_cast<int32_t>(sum >> 1);
}
