#include "display/automap_random.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace {

// The map's speckles must look as they did with the C library's rand, for
// every seed a room can carry (room seeds run from -192 to 63).
TEST(AutomapRandom, GivesTheSameValuesAsSrandAndRand) {
    const unsigned seeds[] = {0u,
                              1u,
                              2u,
                              7u,
                              63u,
                              12345u,
                              0x7fffffffu,
                              0x80000000u,
                              0xffffffffu,
                              static_cast<unsigned>(-192),
                              static_cast<unsigned>(-1)};
    for (unsigned seed : seeds) {
        automap_random ours;
        ours.seed(seed);
        srand(seed);
        for (int i = 0; i < 700; i++)
            ASSERT_EQ(rand(), ours.next()) << "seed " << seed << " value " << i;
    }
}

TEST(AutomapRandom, KeepsItsOwnStateWhateverElseCallsRand) {
    automap_random expected, ours;
    expected.seed(42);
    ours.seed(42);
    for (int i = 0; i < 50; i++) {
        srand(7);
        (void)rand();
        EXPECT_EQ(expected.next(), ours.next());
    }
    // Seeding the map's generator leaves the process-wide one alone.
    srand(99);
    int first = rand();
    srand(99);
    ours.seed(3);
    EXPECT_EQ(first, rand());
}

} // namespace
