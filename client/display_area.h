// The client area of the display that shows the main window, read once at
// start-up; popup windows are placed within it.
#pragma once

#include <cstdint>

extern int32_t display_width;
extern int32_t display_height;

// Stores a display size read from the toolkit; a width or height of 0 or less
// is logged and replaced by 640 or 480.
void store_display_size(int width, int height);
