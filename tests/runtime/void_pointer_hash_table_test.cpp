/*
 * Tests vond_void_pointer_hash_table, a chained hash table holding pointers the caller owns, and
 * also the string and byte hashes. The table is built with hash callbacks and an equality
 * callback. add stores a pointer, but refuses the same pointer twice, even though two distinct
 * pointers with equal text are both kept. find looks up by key and returns the most recently added
 * match, and remove takes the stored pointer. Other cases cover growth and the capacities reached,
 * the warning for a long chain, and allocation failures injected through
 * vond_hash_table_set_allocator. The log text is checked with log_capture.
 */
#include "runtime/void_pointer_hash_table.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/runtime/log_capture.h"

namespace {

int32_t hash_text(const void *thing) {
    return vond_hash_string(static_cast<const char *>(thing));
}
// Returns 1 for equal text, not strcmp's 0, because the table expects a true value on a match.
int compare_text(const void *thing, const void *key) {
    return strcmp(static_cast<const char *>(thing), static_cast<const char *>(key)) == 0;
}
// Every thing in one bucket, to see chain order.
int32_t same_hash(const void *) {
    return 7;
}

struct HashTable : ::testing::Test {
    std::vector<std::string> names;
    void make_names(int n) {
        names.clear();
        for (int i = 0; i < n; i++)
            names.push_back("sound/effect_" + std::to_string(i) + ".ogg");
    }
};

TEST(HashString, KnownValues) {
    // Pins the exact hash output for an empty string and for "abc".
    EXPECT_EQ((uint32_t)vond_hash_string(""), 0x1aad0981u);
    EXPECT_EQ((uint32_t)vond_hash_string("abc"), 0x4af578a2u);
    // The block hash seeds with the length and skips the length bytes.
    EXPECT_NE(vond_hash_bytes("abc", 3), vond_hash_string("abc"));
    // Only the given 3 bytes are hashed, so the 'd' has no effect.
    EXPECT_EQ(vond_hash_bytes("abc", 3), vond_hash_bytes("abcd", 3));
}

TEST_F(HashTable, GrowsPastHalfFullAndKeepsEverything) {
    vond_void_pointer_hash_table table(hash_text, hash_text, compare_text);
    make_names(200);
    // 129 things still fit 256 buckets. The 130th add finds more than half already in use and
    // doubles the capacity to 512.
    for (int i = 0; i < 129; i++)
        ASSERT_EQ(table.add(&names[i][0]), 1);
    EXPECT_EQ(table.get_capacity(), 256);
    ASSERT_EQ(table.add(&names[129][0]), 1);
    EXPECT_EQ(table.get_capacity(), 512);
    for (int i = 130; i < 200; i++)
        ASSERT_EQ(table.add(&names[i][0]), 1);
    EXPECT_EQ(table.get_count(), 200);
    for (int i = 0; i < 200; i++) {
        std::string key = names[i];
        EXPECT_EQ(table.find(key.c_str()), &names[i][0]) << i;
    }
    vond_void_pointer_hash_table_contents contents(table);
    EXPECT_EQ(contents.count, 200);
}

TEST_F(HashTable, DuplicatesRemoveAndChainOrder) {
    log_capture log(1);
    vond_void_pointer_hash_table table(same_hash, same_hash, compare_text);
    char first[] = "same", second[] = "same", other[] = "other";
    EXPECT_EQ(table.add(first), 1);
    EXPECT_EQ(table.add(second), 1);
    // first is already stored, so this add is refused and logged. second has the same text but is
    // a different pointer, so it was accepted above.
    EXPECT_EQ(table.add(first), 0);
    EXPECT_EQ(table.get_count(), 2);
    EXPECT_EQ(log.count("attempt to add duplicate thing."), 1);
    // Most recently added first.
    EXPECT_EQ(table.find("same"), second);
    // other was never added, so remove returns 0.
    EXPECT_EQ(table.remove(other), 0);
    EXPECT_EQ(table.remove(second), 1);
    EXPECT_EQ(table.find("same"), first);
    EXPECT_EQ(table.get_count(), 1);
}

TEST_F(HashTable, LongChainIsReportedButStored) {
    log_capture log(1);
    vond_void_pointer_hash_table table(same_hash, same_hash, compare_text);
    make_names(52);
    for (auto &name : names)
        ASSERT_EQ(table.add(&name[0]), 1);
    // The warning is logged once, when the 52nd thing is added and 51 are already in bucket 7. The
    // add still succeeds.
    EXPECT_EQ(log.count("Error in vond_void_pointer_hash_table::add(), found 51 things in "
                        "bucket 7."),
              1);
    EXPECT_EQ(table.get_count(), 52);
}

// An allocator that fails once armed.
int allocations_left = -1;
void *failing_allocate(size_t bytes) {
    if (allocations_left == 0) return nullptr;
    if (allocations_left > 0) allocations_left--;
    return malloc(bytes);
}

TEST_F(HashTable, AllocationFailuresLoseNothing) {
    log_capture log(1);
    vond_hash_table_set_allocator(failing_allocate);
    {
        vond_void_pointer_hash_table table(hash_text, hash_text, compare_text);
        make_names(140);
        for (int i = 0; i < 129; i++)
            ASSERT_EQ(table.add(&names[i][0]), 1);
        // The doubling fails; the node of the 130th still fits the old table.
        allocations_left = 0;
        // With every allocation refused, the add returns 0, the capacity stays 256 and a warning
        // is logged. Re-adding names[129] below succeeds, and the count ends at 140, so none of
        // the first 129 were lost.
        EXPECT_EQ(table.add(&names[129][0]), 0);
        EXPECT_EQ(table.get_capacity(), 256);
        EXPECT_EQ(log.count("unable to allocate table of size 512.  Using old table."), 1);
        allocations_left = -1;
        for (int i = 129; i < 140; i++)
            ASSERT_EQ(table.add(&names[i][0]), 1);
        EXPECT_EQ(table.get_count(), 140);
        for (int i = 0; i < 140; i++)
            EXPECT_EQ(table.find(names[i].c_str()), &names[i][0]) << i;
    }
    {
        // No initial table: nothing is found, and the first add retries.
        allocations_left = 0;
        vond_void_pointer_hash_table table(hash_text, hash_text, compare_text);
        // The constructor logs when its table cannot be allocated. After that, find, remove and
        // add all report nothing. Once allocations are allowed again, the next add succeeds and
        // the thing can be found.
        EXPECT_EQ(log.count("Error in vond_void_pointer_hash_table(), initial table alloc failed."),
                  1);
        EXPECT_EQ(table.find("x"), nullptr);
        char x[] = "x";
        EXPECT_EQ(table.remove(x), 0);
        EXPECT_EQ(table.add(x), 0);
        allocations_left = -1;
        EXPECT_EQ(table.add(x), 1);
        EXPECT_EQ(table.find("x"), x);
    }
    vond_hash_table_set_allocator(nullptr);
}

} // namespace
