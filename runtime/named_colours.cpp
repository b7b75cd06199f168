#include "runtime/named_colours.h"

// Constant-initialised, so they hold their values before any static
// constructor of another file reads them.
const vond_rgb vond_rgb_white{255, 255, 255};
const vond_rgb vond_rgb_light_grey{192, 192, 192};
const vond_rgb vond_rgb_grey{128, 128, 128};
const vond_rgb vond_rgb_dark_grey{64, 64, 64};
const vond_rgb vond_rgb_black{0, 0, 0};
const vond_rgb vond_rgb_magenta{255, 0, 255};
const vond_rgb vond_rgb_blue{0, 0, 255};
const vond_rgb vond_rgb_cyan{0, 255, 255};
const vond_rgb vond_rgb_green{0, 255, 0};
const vond_rgb vond_rgb_yellow{255, 255, 0};
const vond_rgb vond_rgb_red{255, 0, 0};
