/*
 * Tests the bulk pools. vond_bulk_pool hands out fixed-size slots carved from blocks, refills when
 * its free list runs out, and reuses put objects last in, first out. When allocation fails it
 * falls back to a single object, and when that also fails the process exits with status 1. Byte
 * and block counts come from vond_bulk_allocation_stats, and log lines come from log_capture.
 */
#include "runtime/pool.h"

#include <cstdlib>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"

namespace {

// Pooled memory is never given back; tests keep what they take reachable (as
// the program's global pools do) so the leak checker sees no loss.
std::vector<void *> &kept = *new std::vector<void *>; // never destroyed
template <class T> T *keep(T *object) {
    kept.push_back(object);
    return object;
}

TEST(Pool, SlotsAreWholePointers) {
    const int64_t p = sizeof(void *);
    // Sizes round up to a whole number of pointers, with one pointer for zero or negative sizes:
    // with 8-byte pointers, 22 becomes 24 and 16012 becomes 16016.
    const struct {
        int32_t object_size;
        int64_t slot;
    } cases[] = {{0, p}, {-8, p}, {1, p}, {22, 24}, {24, 24}, {16012, 16016}};
    for (const auto &c : cases)
        EXPECT_EQ(vond_bulk_slot_size(c.object_size), c.slot) << c.object_size;
}

TEST(Pool, BlockIsCarvedIntoLinkedSlotsAndRefilledWhenEmpty) {
    log_capture log(3);
    // 65536 / 16016 leaves room for 4 slots, so four gets use up one block and leave head null.
    static vond_bulk_pool pool{nullptr, "test buffer", 65536, 16012};
    int64_t bytes0;
    int32_t blocks0;
    vond_bulk_allocation_stats(&bytes0, &blocks0);

    std::set<char *> objects;
    for (int i = 0; i < 4; i++)
        objects.insert(keep(static_cast<char *>(pool.get())));
    EXPECT_EQ(objects.size(), 4u);
    EXPECT_EQ(pool.head, nullptr);
    // Slots follow each other inside one block.
    EXPECT_EQ(*objects.rbegin() - *objects.begin(), 3 * 16016);
    int64_t bytes1;
    int32_t blocks1;
    vond_bulk_allocation_stats(&bytes1, &blocks1);
    // Stats count slot bytes, 4 * 16016 = 64064, the same figure the log line below shows.
    EXPECT_EQ(bytes1 - bytes0, 4 * 16016);
    EXPECT_EQ(blocks1 - blocks0, 1);

    keep(pool.get()); // the fifth refills
    int32_t blocks2;
    vond_bulk_allocation_stats(nullptr, &blocks2);
    EXPECT_EQ(blocks2 - blocks1, 1);
    // There is one log line per block: the first block and the refill.
    EXPECT_EQ(log.count("Allocating      4 objects of size  16016 (    64064 bytes), type 'test "
                        "buffer'"),
              2);
}

TEST(Pool, PutThenGetReturnsTheSameObject) {
    static vond_bulk_pool pool{nullptr, "lifo", 1024, 40};
    void *a = pool.get();
    void *b = pool.get();
    pool.put(a);
    pool.put(b);
    EXPECT_EQ(pool.get(), b);
    EXPECT_EQ(pool.get(), a);
}

// A block of 0 or 10 bytes holds no 100-byte object, yet each get still yields one object and adds
// one block.
TEST(Pool, TinyOrZeroBlockStillYieldsOneObjectPerRefill) {
    static vond_bulk_pool pools[] = {{nullptr, "single", 0, 100}, {nullptr, "single", 10, 100}};
    for (vond_bulk_pool &pool : pools) {
        int32_t before;
        vond_bulk_allocation_stats(nullptr, &before);
        void *a = keep(pool.get());
        EXPECT_EQ(pool.head, nullptr);
        void *b = keep(pool.get());
        EXPECT_NE(a, b);
        int32_t after;
        vond_bulk_allocation_stats(nullptr, &after);
        EXPECT_EQ(after - before, 2);
    }
}

struct record {
    double value;
    int tag;
};

TEST(Pool, TypedPoolHandsOutWritableRecords) {
    static vond_typed_pool<record> pool("struct record", 4096);
    record *r = pool.get();
    r->value = 1.5;
    r->tag = 7;
    record *s = keep(pool.get());
    s->value = 2.5;
    EXPECT_EQ(r->value, 1.5);
    pool.put(r);
    EXPECT_EQ(pool.get(), r);
}

int allocator_calls = 0;
void *fail_first_call(size_t bytes) {
    return allocator_calls++ == 0 ? nullptr : malloc(bytes);
}
void *always_fail(size_t) {
    return nullptr;
}

// The first block of 65536 / 64 = 1024 objects fails and the single-object fallback succeeds; with
// only one object made, head stays null.
TEST(Pool, FailedBlockFallsBackToOneObject) {
    log_capture log(1);
    allocator_calls = 0;
    vond_bulk_set_allocator(fail_first_call);
    static vond_bulk_pool pool{nullptr, "fallback", 65536, 64};
    keep(pool.get());
    vond_bulk_set_allocator(nullptr);
    EXPECT_EQ(pool.head, nullptr);
    EXPECT_EQ(log.count("Error in vond_bulk_allocate(), malloc failed for   1024 objects of size "
                        "    64 (    65536 bytes), type 'fallback'.  Trying single object."),
              1);
}

TEST(PoolDeathTest, ExhaustedPoolExitsWithStatus1) {
    log_capture log(1);
    static vond_bulk_pool pool{nullptr, "doomed", 4096, 64};
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must share the log file
    EXPECT_EXIT(
        {
            vond_bulk_set_allocator(always_fail);
            pool.get();
        },
        ::testing::ExitedWithCode(1), "");
    // The line for 1 object shows the single-object fallback failing too; the parent reads it from
    // the shared log file after the child has exited.
    EXPECT_EQ(log.count("malloc failed for      1 objects of size     64 (       64 bytes), type "
                        "'doomed'.  Failing and exiting."),
              1);
}

} // namespace
