/*
 * Checks that vond_pointer_array keeps its first 64 pointers in inline_slots, moves to the heap at
 * the 65th with capacity 128, doubles to 256, and keeps insertion order throughout.
 */
#include "runtime/pointer_array.h"

#include <gtest/gtest.h>

namespace {

TEST(PointerArray, InlineThenHeapKeepsOrder) {
    static int slots[200];
    vond_pointer_array array;
    array.init();
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(array.add(&slots[i]), 1);
    EXPECT_EQ(array.data, array.inline_slots);
    ASSERT_EQ(array.add(&slots[64]), 1);
    EXPECT_NE(array.data, array.inline_slots);
    EXPECT_EQ(array.capacity, 128);
    for (int i = 65; i < 200; i++)
        ASSERT_EQ(array.add(&slots[i]), 1);
    EXPECT_EQ(array.capacity, 256);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(array.get(i), &slots[i]) << i;

    array.remove_at(0);
    // Out-of-range removals change nothing: -1 here, and 199 once the array holds 199 items.
    // Removing index 0 shifts the rest down by one.
    array.remove_at(-1);
    array.remove_at(199);
    EXPECT_EQ(array.size(), 199);
    EXPECT_EQ(array.get(0), &slots[1]);
    EXPECT_EQ(array.get(198), &slots[199]);
    array.remove_at(198);
    EXPECT_EQ(array.size(), 198);
    EXPECT_EQ(array.get(197), &slots[198]);
    array.destroy();
    EXPECT_EQ(array.size(), 0);
}

} // namespace
