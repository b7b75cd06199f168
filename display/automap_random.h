// automap_random: the automap's own pseudo-random numbers. It gives exactly
// the values the C library's srand/rand give (the additive feedback generator
// of glibc's TYPE_3 random()), so the terrain speckles and road wander keep
// the look the game's maps were made with, but it keeps its own state: no
// other user of rand() disturbs the map, and the map disturbs no one.
#pragma once

#include <cstdint>

class automap_random {
  public:
    automap_random() { seed(1); }
    // As srand(value): the same sequence for the same value.
    void seed(uint32_t value);
    // As rand(): 0 to 2147483647.
    int32_t next();

  private:
    static constexpr int degree = 31;
    static constexpr int separation = 3;
    int32_t state[degree];
    int front = separation; // the C library's fptr
    int rear = 0;           // its rptr
};
