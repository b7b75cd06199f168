// The toolkit side of vond_bitmap: pictures come in as wxImage, finished
// bitmaps go out as an opaque wxBitmap to blit. Only here do our pixels and
// the toolkit's meet.
#include "display/bitmap.h"

#include <cstdlib>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

// A bad image asks for a 0 by 0 bitmap; if that leaves the bitmap not OK, the next line returns
// before any pixel is read.
vond_bitmap::vond_bitmap(const wxImage &image) {
    allocate(image.IsOk() ? image.GetWidth() : 0, image.IsOk() ? image.GetHeight() : 0);
    if (!IsOk()) return;
    const unsigned char *rgb = image.GetData();
    const unsigned char *alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    // Per-pixel alpha wins. The mask colour is used only when the image has no alpha channel.
    const bool masked = !alpha && image.HasMask();
    const unsigned char mr = masked ? image.GetMaskRed() : 0;
    const unsigned char mg = masked ? image.GetMaskGreen() : 0;
    const unsigned char mb = masked ? image.GetMaskBlue() : 0;
    uint32_t *p = pixels_.get();
    size_t count = static_cast<size_t>(width_) * height_;
    // wxImage keeps RGB packed at three bytes per pixel, row after row, so rgb steps by 3 while
    // alpha takes one byte per pixel at index i.
    for (size_t i = 0; i < count; ++i, rgb += 3) {
        uint32_t a = 255;
        if (alpha)
            a = alpha[i];
        else if (masked && rgb[0] == mr && rgb[1] == mg && rgb[2] == mb)
            a = 0;
        p[i] = vond_pack_pixel(rgb[0], rgb[1], rgb[2], a);
    }
}

wxImage vond_bitmap::to_wx_image() const {
    if (!IsOk()) return wxImage();
    size_t count = static_cast<size_t>(width_) * height_;
    unsigned char *rgb = static_cast<unsigned char *>(std::malloc(count * 3));
    if (!rgb) return wxImage();
    const uint32_t *p = pixels_.get();
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = p[i];
        // Red is read from the low byte, green from bits 8–15 and blue from bits 16–23. The top
        // byte is not copied, so the image carries no alpha.
        rgb[3 * i] = static_cast<unsigned char>(v);
        rgb[3 * i + 1] = static_cast<unsigned char>(v >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(v >> 16);
    }
    // wxImage takes ownership of this buffer and releases it with free(), which is why it comes
    // from malloc.
    return wxImage(width_, height_, rgb); // takes the buffer
}

wxBitmap vond_bitmap::to_wx_bitmap() const {
    wxImage image = to_wx_image();
    if (!image.IsOk()) return wxBitmap();
    return wxBitmap(image);
}

void vond_bitmap::blit_to(wxDC &dc, int x, int y) const {
    wxBitmap bitmap = to_wx_bitmap();
    // Each blit builds a fresh wxImage and wxBitmap from the pixels, and draws without a mask.
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, x, y, false);
}
