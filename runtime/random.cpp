#include "runtime/random.h"

#include <fcntl.h>
#include <unistd.h>

#include "runtime/fixed_string.h"
#include "runtime/mutex.h"
#include "runtime/time_util.h"

namespace {

const uint32_t multiplier = 809430660u;
const uint32_t start_value = 0x5eed1e55u;
const uint32_t start_carry = 362436u;

inline uint32_t lcg(uint32_t x) {
    return x * 1664525u + 1013904223u;
}

} // namespace

uint32_t vond_random_generator::step() {
    uint64_t t = (uint64_t)words[index] * multiplier + carry;
    words[index] = (uint32_t)t;
    carry = (uint32_t)(t >> 32);
    uint32_t w = words[index];
    index = (index + 1) & 7;
    return w;
}

void vond_random_generator::reset() {
    uint32_t x = start_value;
    for (int i = 0; i < 8; i++) {
        words[i] = saved_words[i] = x;
        x = lcg(x);
    }
    carry = saved_carry = start_carry;
    index = saved_index = 0;
}

void vond_random_generator::restore() {
    for (int i = 0; i < 8; i++)
        words[i] = saved_words[i];
    index = saved_index;
    carry = saved_carry;
}

void vond_random_generator::mix(uint32_t seed) {
    uint32_t x = seed;
    for (int i = 0; i < 8; i++) {
        x = lcg(x);
        words[i] ^= x;
    }
    for (int i = 0; i < 8; i++)
        step();
}

int vond_random_generator::number(int n) {
    if (n < 1) n = 1;
    uint32_t w1 = step();
    if (n <= 10000) return (int)(((uint32_t)n * (w1 >> 16)) / 65536u) + 1;
    uint32_t w2 = step();
    uint32_t v = (w1 >> 16) ^ w2;
    long double scaled = (long double)v * (long double)n / 4294967296.0L;
    return (int)scaled + 1;
}

uint64_t vond_random_generator::next_u64() {
    uint32_t w = step();
    return ((uint64_t)carry << 32) | w;
}

void vond_random_generator::base32_string(vond_fixed_string *out, int count) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    for (int i = 0; i < count; i++) {
        char c = digits[step() >> 27];
        if (out) out->append_char(c);
    }
}

void vond_random_generator::mix_byte(uint8_t byte) {
    // Each byte goes in as a signed byte widened to 32 bits.
    mix((uint32_t)(int32_t)(int8_t)byte);
}

void vond_random_generator::seed_from_entropy(const char *device) {
    uint64_t now = (uint64_t)vond_gettimeofday_useconds();
    for (int i = 0; i < 8; i++)
        mix_byte((uint8_t)(now >> (8 * i)));
    for (int i = 0; i < 8; i++)
        mix_byte(0);

    int fd = device ? open(device, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return;
    uint8_t bytes[32] = {};
    ssize_t got = read(fd, bytes, sizeof bytes);
    (void)got; // what was not delivered stays 0
    for (uint8_t b : bytes)
        mix_byte(b);
    close(fd);
}

namespace {

// Constant-initialised, so a use from another static initialiser still finds
// a valid lock and seeds the generator first.
struct global_random {
    vond_mutex lock;
    vond_random_generator generator;
    bool seeded = false;

    // Call with the lock held.
    vond_random_generator &get() {
        if (!seeded) {
            generator.reset();
            generator.seed_from_entropy("/dev/urandom");
            seeded = true;
        }
        return generator;
    }
};

global_random global_instance;

struct seed_before_main {
    seed_before_main() {
        vond_mutex_lock hold(global_instance.lock);
        global_instance.get();
    }
} seed_at_startup;

} // namespace

void vond_random_seed_from_entropy() {
    vond_mutex_lock hold(global_instance.lock);
    global_instance.seeded = false;
    global_instance.get();
}

uint64_t vond_random_u64() {
    vond_mutex_lock hold(global_instance.lock);
    return global_instance.get().next_u64();
}

double vond_random_double() {
    uint32_t w;
    {
        vond_mutex_lock hold(global_instance.lock);
        w = (uint32_t)global_instance.get().next_u64();
    }
    return (double)(w >> 1) * (1.0 / 2147483648.0);
}

int vond_random_number(int n) {
    vond_mutex_lock hold(global_instance.lock);
    return global_instance.get().number(n);
}

void vond_random_base32_string(vond_fixed_string *out, int count) {
    vond_mutex_lock hold(global_instance.lock);
    global_instance.get().base32_string(out, count);
}
