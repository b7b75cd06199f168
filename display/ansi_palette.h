// The four built-in ANSI palettes: 24 colours 0xRRGGBB each, dim, normal and
// bright of white, red, yellow, green, cyan, blue, magenta and the default
// colour (index = 3 * colour + intensity). current_ansi_palette picks the one
// new text uses; text already shown keeps its colours.
#pragma once

#include <cstdint>

struct vond_ansi_palette {
    int32_t colour[24];
    int32_t operator[](int index) const { return colour[index]; }
};

enum { ansi_intensity_dim = 0, ansi_intensity_normal = 1, ansi_intensity_bright = 2 };
enum {
    ansi_white = 0,
    ansi_red,
    ansi_yellow,
    ansi_green,
    ansi_cyan,
    ansi_blue,
    ansi_magenta,
    ansi_default
};

// Indexed by the font_colors_setting values: 0 default, 1 bright,
// 2 ZMud-style, 3 GMud-style.
extern const vond_ansi_palette vond_ansi_palettes[4];
extern const vond_ansi_palette *current_ansi_palette;

// Selects palette setting 0..3; anything else selects the default palette.
void select_ansi_palette(int setting);
