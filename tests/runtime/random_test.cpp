/*
 * Tests vond_random_generator, a multiply-with-carry generator over eight 32-bit words, an index
 * and a carry, plus a saved copy of the words that restore() brings back. The tests cover replay
 * from the saved state, the exact step, how number() scales one or two draws into 1..n, and the
 * text alphabets under the fixed_string bound. They also cover the clock fallback for seeding,
 * distinct values from the global functions across threads, and the reset-with-mix, range and dice
 * helpers.
 */
#include "runtime/random.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/fixed_string.h"

namespace {

// Calling reset, then restore, then mix gives a state fixed by mix_value alone, so two calls with
// the same value yield equal generators.
vond_random_generator fresh(uint32_t mix_value) {
    vond_random_generator g;
    g.reset();
    g.restore();
    g.mix(mix_value);
    return g;
}

bool same_state(const vond_random_generator &a, const vond_random_generator &b) {
    return a.index == b.index && a.carry == b.carry && std::equal(a.words, a.words + 8, b.words);
}

bool is_base32(const char *text) {
    for (; *text; text++)
        if (!((*text >= '0' && *text <= '9') || (*text >= 'a' && *text <= 'v'))) return false;
    return true;
}

} // namespace

TEST(RandomGenerator, ReplaysFromSavedStateAndMixValueChangesSequence) {
    vond_random_generator a = fresh(42), b = fresh(42), c = fresh(43);
    int differing = 0;
    for (int i = 0; i < 100; i++) {
        uint64_t va = a.next_u64();
        EXPECT_EQ(va, b.next_u64());
        differing += va != c.next_u64();
    }
    // Different mix values must differ on nearly every draw; more than 90 of 100 is required.
    EXPECT_GT(differing, 90);

    // Drawing does not touch the saved copy: restore replays the same run.
    vond_random_generator d = fresh(42);
    uint64_t first = d.next_u64();
    for (int i = 0; i < 20; i++)
        d.next_u64();
    d.restore();
    d.mix(42);
    EXPECT_EQ(first, d.next_u64());
}

TEST(RandomGenerator, StepIsMultiplyWithCarry) {
    vond_random_generator g;
    g.reset();
    g.index = 3;
    g.words[3] = 3000000000u;
    g.carry = 5;
    // 3000000000 * 809430660 + 5 = 0x21b306b0aed47805
    uint64_t v = g.next_u64();
    // The 64-bit product splits in two: its low half 0xaed47805 goes into words[3], its high half
    // 0x21b306b0 becomes the carry, and the index moves from 3 to 4.
    EXPECT_EQ(v, 0x21b306b0aed47805ull);
    EXPECT_EQ(g.words[3], 0xaed47805u);
    EXPECT_EQ(g.carry, 0x21b306b0u);
    EXPECT_EQ(g.index, 4);
}

TEST(RandomGenerator, NextU64ChangesOneWordAndTheCarryAndCyclesTheIndex) {
    vond_random_generator g = fresh(7);
    for (int i = 0; i < 24; i++) {
        vond_random_generator before = g;
        uint64_t v = g.next_u64();
        EXPECT_EQ(g.index, (before.index + 1) % 8);
        for (int w = 0; w < 8; w++) {
            if (w != before.index) {
                EXPECT_EQ(g.words[w], before.words[w]);
            }
        }
        EXPECT_EQ((uint32_t)v, g.words[before.index]);
        EXPECT_EQ((uint32_t)(v >> 32), g.carry);
        // The multiplier 809430660 is below 2^30, so with a carry below 2^30 the high half of word
        // * multiplier + carry also stays below 2^30.
        EXPECT_LT(g.carry, 1u << 30);
    }
}

TEST(RandomGenerator, NumberFollowsItsFormulaAndStepCount) {
    struct {
        int n;
        int steps;
    } cases[] = {{1, 1}, {6, 1}, {10000, 1}, {10001, 2}, {INT_MAX, 2}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.n);
        for (int i = 0; i < 200; i++) {
            vond_random_generator g = fresh(1000 + i), ref = g;
            int r = g.number(c.n);
            uint32_t w1 = (uint32_t)ref.next_u64();
            // ref has already drawn once, so after the given number of steps g sits at ref.index +
            // steps - 1.
            EXPECT_EQ(g.index, (ref.index + c.steps - 1) % 8);
            ASSERT_GE(r, 1);
            ASSERT_LE(r, c.n);
            if (c.steps == 1) {
                // Up to n = 10000 one draw is used and its top 16 bits are scaled; for example, n
                // = 6 with a top half of 32768 gives 6 * 32768 / 65536 + 1 = 4.
                EXPECT_EQ(r, (int)((uint64_t)c.n * (w1 >> 16) / 65536) + 1);
            } else {
                // Above 10000, the top half of the first word is XORed with the next word, and the
                // 32-bit result is scaled over n.
                uint32_t v = (w1 >> 16) ^ (uint32_t)ref.next_u64();
                EXPECT_EQ(r, (int)((long double)v * c.n / 4294967296.0L) + 1);
            }
        }
    }
    vond_random_generator g = fresh(3);
    EXPECT_EQ(g.number(0), 1);
    EXPECT_EQ(g.number(-5), 1);
}

TEST(RandomGenerator, SmallRangeCoversEveryValue) {
    vond_random_generator g = fresh(99);
    int seen[7] = {};
    for (int i = 0; i < 6000; i++) {
        int r = g.number(6);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 6);
        seen[r]++;
    }
    // 6000 rolls give about 1000 per face; any face below 700 fails the test.
    for (int v = 1; v <= 6; v++)
        EXPECT_GT(seen[v], 700) << v;
}

TEST(RandomGenerator, Base32TextUsesItsAlphabetAndRespectsCapacity) {
    vond_random_generator g = fresh(5);
    vond_fixed_string s;
    s.clear();
    g.base32_string(&s, 8);
    EXPECT_EQ(s.length(), 8);
    EXPECT_TRUE(is_base32(s.text())) << s.text();

    // The character is the top five bits of the word.
    vond_random_generator h = fresh(5);
    EXPECT_EQ(s.text()[0], "0123456789abcdefghijklmnopqrstuv"[(uint32_t)h.next_u64() >> 27]);

    // With 5998 characters only one more fits, so eight are asked for and length stops at 5999
    // with no cut marked; a further call adds nothing.
    std::string filler(5998, 'x');
    s.assign(filler.c_str());
    vond_random_base32_string(&s, 8);
    EXPECT_EQ(s.length(), 5999);
    EXPECT_TRUE(is_base32(s.text() + 5998));
    vond_random_base32_string(&s, 8);
    EXPECT_EQ(s.length(), 5999);
}

TEST(RandomGenerator, SeedsFromClockWhenDeviceIsMissing) {
    vond_random_generator reset_only, a, b;
    reset_only.reset();
    a.reset();
    a.seed_from_entropy("/nonexistent/urandom");
    // The pause lets the clock move, so the two clock-seeded states differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    b.reset();
    b.seed_from_entropy("/nonexistent/urandom");
    EXPECT_FALSE(same_state(a, reset_only));
    EXPECT_FALSE(same_state(a, b));
    // The saved copy stays the fixed start state.
    EXPECT_TRUE(std::equal(a.saved_words, a.saved_words + 8, reset_only.saved_words));
}

TEST(RandomGenerator, GlobalDoubleStaysBelowOne) {
    double lowest = 1.0, highest = 0.0;
    for (int i = 0; i < 100000; i++) {
        double d = vond_random_double();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    EXPECT_LT(lowest, 0.01);
    EXPECT_GT(highest, 0.99);
}

// Each step yields a distinct (carry, word) pair; two threads racing on one
// step would hand out the same value twice or tear the state.
TEST(RandomGenerator, GlobalInstanceIsSafeAcrossThreads) {
    // Each round, every thread draws a u64, a number and a six-character base32 text. A bad number
    // or text pushes an extra 0, which the size check then catches.
    const int thread_count = 8, draws = 20000;
    std::vector<std::vector<uint64_t>> results(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; t++) {
        threads.emplace_back([&, t] {
            vond_fixed_string s;
            for (int i = 0; i < draws; i++) {
                results[t].push_back(vond_random_u64());
                int r = vond_random_number(100000);
                if (r < 1 || r > 100000) results[t].push_back(0);
                s.clear();
                vond_random_base32_string(&s, 6);
                if (s.length() != 6 || !is_base32(s.text())) results[t].push_back(0);
            }
        });
    }
    for (auto &th : threads)
        th.join();
    std::set<uint64_t> all;
    size_t total = 0;
    for (auto &r : results) {
        EXPECT_EQ(r.size(), (size_t)draws);
        total += r.size();
        all.insert(r.begin(), r.end());
    }
    EXPECT_EQ(all.size(), total);
}

TEST(RandomGenerator, ServerSideResetsMixesRangesAndDice) {
    vond_random_generator a, b;
    a.reset_and_mix(7, 8);
    b.reset_and_mix(7, 8);
    uint64_t first = a.next_u64();
    EXPECT_EQ(first, b.next_u64());
    // reset_and_mix saves its mixed state, so restore() replays the same first value; a different
    // second mix value gives a different one.
    a.restore(); // the mixed state is the saved one
    EXPECT_EQ(a.next_u64(), first);
    b.reset_and_mix(7, 9);
    b.restore();
    EXPECT_NE(b.next_u64(), first);

    a.reset();
    // reset_69069 starts from the same first word as reset but fills the rest differently.
    b.reset_69069();
    EXPECT_EQ(a.words[0], b.words[0]); // same start value, another fill
    EXPECT_NE(a.words[1], b.words[1]);
    uint32_t word1 = a.words[1];
    // mix_word(5) leaves the index at 17 % 8 = 1 and changes words[1].
    a.mix_word(5);
    EXPECT_EQ(a.index, 17 % 8);
    EXPECT_NE(a.words[1], word1);

    int seen_low = 0, seen_high = 0;
    for (int i = 0; i < 2000; i++) {
        // Bounds given high first still yield values in [-3, 5], with both ends reached; the full
        // int32 span is drawn as well.
        int v = a.range(5, -3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 5);
        seen_low |= v == -3;
        seen_high |= v == 5;
        int wide = a.range(INT32_MIN, INT32_MAX);
        (void)wide;
        double d = a.next_double();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
    EXPECT_TRUE(seen_low && seen_high);
    EXPECT_EQ(a.range(4, 4), 4);
    // dice gives 0 for a count of 0 or 501; 500 one-sided dice sum to 500, and three six-sided
    // dice land in 3..18.
    EXPECT_EQ(a.dice(0, 6), 0);
    EXPECT_EQ(a.dice(501, 6), 0);
    EXPECT_EQ(a.dice(500, 1), 500);
    int roll = a.dice(3, 6);
    EXPECT_GE(roll, 3);
    EXPECT_LE(roll, 18);
}

TEST(RandomGenerator, GlobalTextsUseTheirAlphabets) {
    struct {
        void (*append)(vond_fixed_string *, int);
        const char *alphabet;
    } cases[] = {
        {vond_random_hex_string, "0123456789abcdef"},
        {vond_random_base36_string, "0123456789abcdefgiklmnopqrtuvwxyz"},
        {vond_random_base64_string,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
    };
    for (const auto &c : cases) {
        vond_fixed_string text;
        c.append(&text, 2000);
        ASSERT_EQ(text.length(), 2000);
        // strspn equal to the length means every character comes from the alphabet. The base36
        // list given has no h, j or s, which a 4000-character text checks directly.
        EXPECT_EQ(strspn(text.text(), c.alphabet), 2000u) << c.alphabet;
    }
    vond_fixed_string text;
    vond_random_base36_string(&text, 4000);
    EXPECT_EQ(strpbrk(text.text(), "hjs"), nullptr);
}
