/*
 * Decodes the built-in PNGs into bitmaps owned by loaded and publishes raw pointers to them
 * through the globals. Each picture is checked against its expected size and replaced by a blank
 * of that size on any failure.
 */
#include "display/embedded_images.h"

#include <cstring>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "display/bitmap.h"
#include "display/embedded_image_data.h"
#include "runtime/debug_log.h"

vond_bitmap *logo_image = nullptr;
vond_bitmap *scroll_lock_image = nullptr;
vond_bitmap *status_icons[status_icon_count] = {};

namespace {

struct embedded_picture {
    const char *name;
    const unsigned char *bytes;
    const unsigned int *length;
    int width;
    int height;
};

// Entry i is decoded into loaded[i] and published through targets[i] in load_embedded_images, so
// this list and targets must stay in the same order.
const embedded_picture pictures[] = {
    {"logo", logo_png, &logo_png_len, 172, 43},
    {"scroll lock", scroll_lock_png, &scroll_lock_png_len, 21, 21},
    {"status icon 0", status_icon_no_weapon_png, &status_icon_no_weapon_png_len, 17, 17},
    {"status icon 1", status_icon_asleep_png, &status_icon_asleep_png_len, 17, 17},
    {"status icon 2", status_icon_burning_hands_png, &status_icon_burning_hands_png_len, 17, 17},
    {"status icon 3", status_icon_shocking_grasp_png, &status_icon_shocking_grasp_png_len, 17, 17},
    {"status icon 4", status_icon_sickening_touch_png, &status_icon_sickening_touch_png_len, 17,
     17},
};

// Owners of the global pointers, kept for the whole run.
std::unique_ptr<vond_bitmap> loaded[sizeof pictures / sizeof pictures[0]];

std::unique_ptr<vond_bitmap> transparent_bitmap(int width, int height) {
    auto bitmap = std::make_unique<vond_bitmap>(width, height);
    // Zeroing stride times height bytes clears every row, padding included; this is skipped when
    // the bitmap could not be created.
    if (bitmap->IsOk())
        std::memset(bitmap->pixel_data(), 0, static_cast<size_t>(bitmap->stride()) * height);
    return bitmap;
}

} // namespace

std::unique_ptr<vond_bitmap> decode_embedded_png(const unsigned char *bytes, size_t length,
                                                 int width, int height, const char *name) {
    wxImage image;
    bool decoded = false;
    // Decoding needs the PNG handler registered; without it, or without bytes, the picture counts
    // as undecoded and becomes the blank.
    if (bytes && length > 0 && wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        // A broken picture must not raise the toolkit's error dialog.
        wxLogNull quiet;
        wxMemoryInputStream stream(bytes, length);
        decoded = image.LoadFile(stream, wxBITMAP_TYPE_PNG, -1) && image.IsOk();
    }
    // A valid PNG of other dimensions is rejected too: a 16 by 16 icon where 17 by 17 is expected
    // gives a blank 17 by 17.
    if (!decoded || image.GetWidth() != width || image.GetHeight() != height) {
        if (debug_log_level > 0)
            vond_client_debug_printf("Error in load_embedded_images(), unable to decode the %s "
                                     "image (%s); using a blank %dx%d image.\n",
                                     name, decoded ? "wrong size" : "bad PNG data", width, height);
        return transparent_bitmap(width, height);
    }
    auto bitmap = std::make_unique<vond_bitmap>(image);
    // Even a decoded image can fail to convert, and that also yields the blank.
    if (!bitmap->IsOk()) return transparent_bitmap(width, height);
    return bitmap;
}

void load_embedded_images() {
    vond_bitmap **targets[] = {&logo_image,      &scroll_lock_image, &status_icons[0],
                               &status_icons[1], &status_icons[2],   &status_icons[3],
                               &status_icons[4]};
    for (size_t i = 0; i < sizeof pictures / sizeof pictures[0]; i++) {
        const embedded_picture &p = pictures[i];
        std::unique_ptr<vond_bitmap> bitmap =
            decode_embedded_png(p.bytes, *p.length, p.width, p.height, p.name);
        // After the first load loaded[i] keeps the same address, so the global assigned below does
        // not change on reloads.
        if (loaded[i])
            loaded[i]->CopyFrom(*bitmap); // pointers handed out stay valid
        else
            loaded[i] = std::move(bitmap);
        *targets[i] = loaded[i].get();
    }
}
