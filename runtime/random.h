// vond_random_generator: a lag-8 multiply-with-carry generator (multiplier
// 809430660) with a saved copy of its state for replaying a sequence. Not for
// secrets. The vond_random_* free functions use one global, lock-guarded
// instance that is reset and seeded from the clock and /dev/urandom before use.
#pragma once

#include <cstdint>

class vond_fixed_string;

class vond_random_generator {
  public:
    // The fixed start state; the saved copy becomes the same state.
    void reset();
    // Copies the saved state back into the live state.
    void restore();
    // Stirs seed into the live words, then takes eight steps.
    void mix(uint32_t seed);
    // 1..n (n below 1 counts as 1).
    int number(int n);
    // One step: high 32 bits the new carry, low 32 bits the new word.
    uint64_t next_u64();
    // Appends count characters '0'-'9','a'-'v' to out, one step each.
    void base32_string(vond_fixed_string *out, int count);
    // Mixes in the wall clock in microseconds and 32 bytes from device (bytes
    // it cannot deliver count as 0; a missing device leaves the clock alone).
    void seed_from_entropy(const char *device);

    // ---- Server-side operations; the client does not use them. ----
    // reset(), but the words come from x = x * 69069 + 12345.
    void reset_69069();
    // reset(), then seeded from the clock and /dev/urandom.
    void reset_and_seed();
    // reset(), the seeds mixed in, and the result saved as the state that
    // restore() returns to.
    void reset_and_mix(uint32_t a);
    void reset_and_mix(uint32_t a, uint32_t b);
    void reset_and_mix(uint32_t a, uint32_t b, uint32_t c);
    // XORs seed into the first word, then takes 17 steps.
    void mix_word(uint32_t seed);
    // min(a, b)..max(a, b).
    int range(int a, int b);
    // The sum of count numbers 1..sides; 0 when count is not 1..500.
    int dice(int count, int sides);
    // [0, 1).
    double next_double();

    int32_t index = 0;
    int32_t saved_index = 0;
    uint32_t saved_words[8] = {};
    uint32_t words[8] = {};
    uint32_t saved_carry = 0;
    uint32_t carry = 0;

  private:
    uint32_t step();
    void mix_byte(uint8_t byte);
};

// Reset and seed the global instance from the clock and /dev/urandom. Runs
// once before main; calling it again reseeds.
void vond_random_seed_from_entropy();

uint64_t vond_random_u64();
// A double in [0, 1).
double vond_random_double();
int vond_random_number(int n);
void vond_random_base32_string(vond_fixed_string *out, int count);

// ---- Server-side operations on the global instance. ----
void vond_random_reset();
// count characters of '0'-'9','a'-'f'.
void vond_random_hex_string(vond_fixed_string *out, int count);
// count characters of '0'-'9','a'-'z', where 'h', 'j' and 's' come out as
// 'i', 'k' and 't' (easily misread letters avoided).
void vond_random_base36_string(vond_fixed_string *out, int count);
// count characters of the Base64 alphabet.
void vond_random_base64_string(vond_fixed_string *out, int count);
