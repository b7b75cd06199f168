// The pictures built into the program: the word mark and the status-bar
// icons. load_embedded_images decodes them once at start-up (after the PNG
// handler is registered); the bitmaps then live for the whole run. A picture
// that does not decode to its expected size is logged and replaced by a
// transparent bitmap of that size, so no pointer is ever NULL after loading.
#pragma once

#include <cstddef>
#include <memory>

class vond_bitmap;

constexpr int status_icon_count = 5;
constexpr int status_icon_size = 17;

extern vond_bitmap *logo_image;        // 172 x 43
extern vond_bitmap *scroll_lock_image; // 21 x 21
// 0 no weapon, 1 asleep, 2 burning hands, 3 shocking grasp, 4 sickening touch.
extern vond_bitmap *status_icons[status_icon_count];

// Decodes all seven; calling it again reloads them into the same bitmaps.
void load_embedded_images();

// One PNG held in memory, decoded by the toolkit and checked against the
// expected size; on any failure a transparent width by height bitmap. name is
// only for the log line.
std::unique_ptr<vond_bitmap> decode_embedded_png(const unsigned char *bytes, size_t length,
                                                 int width, int height, const char *name);
