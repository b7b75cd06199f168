/*
 * Implements the lag-8 multiply-with-carry generator and one process-wide instance behind a mutex.
 * Each step updates one of eight words in turn along with a shared carry, and number, range, dice,
 * next_u64, next_double and the string makers all draw from it. reset loads a fixed start state
 * into both the live and the saved copies. mix and the reset_and_mix variants stir seeds in, and
 * restore returns to the saved copy so a sequence can be replayed. The global instance is reset
 * and seeded from the clock and /dev/urandom on first use, which a static object forces before
 * main, and each free function holds the lock around its call.
 */
#include "runtime/random.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "runtime/fixed_string.h"
#include "runtime/mutex.h"
#include "runtime/time_util.h"

namespace {

// The multiplier of every step; start_value and start_carry make up the fixed state that reset()
// begins from.
const uint32_t multiplier = 809430660u;
const uint32_t start_value = 0x5eed1e55u;
const uint32_t start_carry = 362436u;

// Spreads one seed word over the eight words: in reset() it fills the start words, and in mix() it
// gives the values XORed in.
inline uint32_t lcg(uint32_t x) {
    return x * 1664525u + 1013904223u;
}

} // namespace

// The word at index times multiplier, plus carry, gives a 64-bit t. Its low half replaces the word
// and is returned, and its high half becomes the next carry. The & 7 wraps index from 7 to 0, so
// each word is updated every eighth step.
uint32_t vond_random_generator::step() {
    uint64_t t = (uint64_t)words[index] * multiplier + carry;
    words[index] = (uint32_t)t;
    carry = (uint32_t)(t >> 32);
    uint32_t w = words[index];
    index = (index + 1) & 7;
    return w;
}

// Both copies get the same start, so a restore() right after reset() changes nothing and the
// sequence replays from the start.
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

// Each word gets its own value from the chain x = lcg(x), so one seed changes all eight. The eight
// steps that follow are taken and their outputs discarded.
void vond_random_generator::mix(uint32_t seed) {
    uint32_t x = seed;
    for (int i = 0; i < 8; i++) {
        x = lcg(x);
        words[i] ^= x;
    }
    for (int i = 0; i < 8; i++)
        step();
}

// For n up to 10000 the top 16 bits of one word are scaled: n = 6 and w1 >> 16 = 32768 give 6 *
// 32768 / 65536 + 1 = 4. A larger n takes a second step and scales a 32-bit value v by n / 2^32.
int vond_random_generator::number(int n) {
    if (n < 1) n = 1;
    uint32_t w1 = step();
    if (n <= 10000) return (int)(((uint32_t)n * (w1 >> 16)) / 65536u) + 1;
    uint32_t w2 = step();
    uint32_t v = (w1 >> 16) ^ w2;
    long double scaled = (long double)v * (long double)n / 4294967296.0L;
    return (int)scaled + 1;
}

// The high half is the carry left by the same step that produced w; each call takes one step.
uint64_t vond_random_generator::next_u64() {
    uint32_t w = step();
    return ((uint64_t)carry << 32) | w;
}

// step() >> 27 keeps the top five bits, 0..31, one digit per step. The steps are taken even when
// out is NULL, so the state still advances by count.
void vond_random_generator::base32_string(vond_fixed_string *out, int count) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
    for (int i = 0; i < count; i++) {
        char c = digits[step() >> 27];
        if (out) out->append_char(c);
    }
}

// 0x80 goes in as 0xFFFFFF80, and 0x7F goes in as 0x7F.
void vond_random_generator::mix_byte(uint8_t byte) {
    // Each byte goes in as a signed byte widened to 32 bits.
    mix((uint32_t)(int32_t)(int8_t)byte);
}

// The clock goes in one byte at a time, lowest byte first, each through a full mix(). The eight
// zero bytes that follow stir the state eight more times.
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
    // While false, the next get() resets and reseeds the generator.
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

// Its constructor runs during static initialisation, so the generator is seeded before main even
// if no other code uses it first.
struct seed_before_main {
    seed_before_main() {
        vond_mutex_lock hold(global_instance.lock);
        global_instance.get();
    }
} seed_at_startup;

} // namespace

// Clearing seeded makes get() run reset() and seed_from_entropy() again under the same lock.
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
    vond_mutex_lock hold(global_instance.lock);
    return global_instance.get().next_double();
}

int vond_random_number(int n) {
    vond_mutex_lock hold(global_instance.lock);
    return global_instance.get().number(n);
}

void vond_random_base32_string(vond_fixed_string *out, int count) {
    vond_mutex_lock hold(global_instance.lock);
    global_instance.get().base32_string(out, count);
}

// ---- Server-side operations ------------------------------------------------

void vond_random_generator::reset_69069() {
    // reset() supplies the start carry, the index and their saved copies. The loop then replaces
    // the live and saved words with a different chain from the same start value.
    reset();
    uint32_t x = start_value;
    for (int i = 0; i < 8; i++) {
        words[i] = saved_words[i] = x;
        x = x * 69069u + 12345u;
    }
}

// The saved copy stays at the fixed start, not the seeded state, so restore() goes back to the
// unseeded start.
void vond_random_generator::reset_and_seed() {
    reset();
    seed_from_entropy("/dev/urandom");
}

namespace {

void save_state(vond_random_generator *g) {
    for (int i = 0; i < 8; i++)
        g->saved_words[i] = g->words[i];
    g->saved_index = g->index;
    g->saved_carry = g->carry;
}

} // namespace

// Saving after mixing makes restore() replay what follows these seeds; mix() alone leaves the
// saved copy as it was.
void vond_random_generator::reset_and_mix(uint32_t a) {
    reset();
    mix(a);
    save_state(this);
}

void vond_random_generator::reset_and_mix(uint32_t a, uint32_t b) {
    reset();
    mix(a);
    mix(b);
    save_state(this);
}

void vond_random_generator::reset_and_mix(uint32_t a, uint32_t b, uint32_t c) {
    reset();
    mix(a);
    mix(b);
    mix(c);
    save_state(this);
}

void vond_random_generator::mix_word(uint32_t seed) {
    words[0] ^= seed;
    for (int i = 0; i < 17; i++)
        step();
}

// The bounds are ordered and widened to 64 bits so that high - low + 1 cannot overflow. range(-5,
// 3) gives span 9, number(9) gives a value in 1..9, and -5 + that - 1 lies in -5..3. A span above
// INT32_MAX, such as INT32_MIN..INT32_MAX, takes the other branch.
int vond_random_generator::range(int a, int b) {
    int64_t low = a < b ? a : b;
    int64_t high = a < b ? b : a;
    int64_t span = high - low + 1;
    if (span > INT32_MAX) {
        // Wider than number() reaches: two steps give 64 bits to scale.
        uint64_t v = next_u64();
        // v * span >> 64 lies in 0..span-1, so low plus it stays within low..high.
        return (int)(low + (int64_t)((unsigned __int128)v * (uint64_t)span >> 64));
    }
    return (int)(low + number((int)span) - 1);
}

// A count outside 1..500 returns 0 without stepping. A sides value below 1 counts as 1 through
// number(). The 64-bit sum holds 500 values of INT32_MAX and is capped at INT32_MAX.
int vond_random_generator::dice(int count, int sides) {
    if (count < 1 || count > 500) return 0;
    int64_t sum = 0;
    for (int i = 0; i < count; i++)
        sum += number(sides);
    return sum > INT32_MAX ? INT32_MAX : (int)sum;
}

// The low 32 bits are the step's word. Shifting off one bit leaves 0..2^31-1, which times 2^-31 is
// below 1: the word 0xFFFFFFFF gives (2^31-1)/2^31.
double vond_random_generator::next_double() {
    return (double)((uint32_t)next_u64() >> 1) * (1.0 / 2147483648.0);
}

namespace {

// count characters, each the top bits of one step's word scaled to the
// alphabet's size.
void append_from_alphabet(vond_fixed_string *out, int count, const char *alphabet, uint32_t size) {
    // Returns before taking the lock when out is NULL, so unlike base32_string no steps are taken.
    if (!out) return;
    vond_mutex_lock hold(global_instance.lock);
    vond_random_generator &g = global_instance.get();
    for (int i = 0; i < count; i++) {
        uint32_t w = (uint32_t)g.next_u64();
        // w * size >> 32 maps w to 0..size-1: w = 0x80000000 with size 36 picks index 18.
        out->append_char(alphabet[(uint64_t)w * size >> 32]);
    }
}

} // namespace

// Setting seeded keeps get() from reseeding, so later calls run from the fixed start state and
// give the same sequence each time.
void vond_random_reset() {
    vond_mutex_lock hold(global_instance.lock);
    global_instance.generator.reset();
    global_instance.seeded = true;
}

void vond_random_hex_string(vond_fixed_string *out, int count) {
    append_from_alphabet(out, count, "0123456789abcdef", 16);
}

void vond_random_base36_string(vond_fixed_string *out, int count) {
    append_from_alphabet(out, count, "0123456789abcdefgiikklmnopqrttuvwxyz", 36);
}

void vond_random_base64_string(vond_fixed_string *out, int count) {
    append_from_alphabet(out, count,
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 64);
}
