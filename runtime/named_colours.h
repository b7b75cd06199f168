// The shared colour type and the eleven named colours the drawing code uses.
// A channel is an int from 0 to 255; drawing stores only its low 8 bits.
#pragma once

#include <cstdint>

struct vond_rgb {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};

inline bool operator==(const vond_rgb &a, const vond_rgb &b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(const vond_rgb &a, const vond_rgb &b) {
    return !(a == b);
}

extern const vond_rgb vond_rgb_white;
extern const vond_rgb vond_rgb_light_grey;
extern const vond_rgb vond_rgb_grey;
extern const vond_rgb vond_rgb_dark_grey;
extern const vond_rgb vond_rgb_black;
extern const vond_rgb vond_rgb_magenta;
extern const vond_rgb vond_rgb_blue;
extern const vond_rgb vond_rgb_cyan;
extern const vond_rgb vond_rgb_green;
extern const vond_rgb vond_rgb_yellow;
extern const vond_rgb vond_rgb_red;
