#include "display/growing_array.h"

#include <gmock/gmock.h>

namespace {

// Growing past the reserved stretch moves to ordinary memory and keeps
// every value; clearing gives the pages up and the array starts over.
TEST(growing_array, keeps_its_values_past_the_reservation_and_after_clear) {
    vond_growing_array<int> a(4);
    for (int i = 0; i < 100000; ++i)
        a.push_back(i * 3);
    ASSERT_EQ(100000u, a.size());
    bool intact = true;
    for (int i = 0; i < 100000; ++i)
        intact = intact && a[i] == i * 3;
    EXPECT_TRUE(intact);
    a.clear();
    EXPECT_TRUE(a.empty());
    int *at = a.grow(3);
    at[0] = 7;
    at[2] = 9;
    EXPECT_EQ(7, a[0]);
    EXPECT_EQ(9, a.back());
}

} // namespace
