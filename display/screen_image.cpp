/*
 * Keeps a cairo RGB24 copy of a back buffer. Each paint updates only the changed rows and draws
 * the copy to the device context, or blits directly when there is no cairo context.
 */
#include "display/screen_image.h"

#include "display/bitmap.h"

#include <cairo.h>
#include <cstdint>
#include <wx/dc.h>
#include <wx/graphics.h>

vond_screen_image::~vond_screen_image() {
    if (surface) cairo_surface_destroy(surface);
}

const unsigned char *vond_screen_image::data() const {
    return surface ? cairo_image_surface_get_data(surface) : nullptr;
}

int vond_screen_image::stride() const {
    return surface ? cairo_image_surface_get_stride(surface) : 0;
}

void vond_screen_image::copy_rows(const vond_bitmap &source, int top, int bottom) {
    // Cairo needs the surface flushed before its pixels are written directly, and marked dirty
    // afterwards.
    cairo_surface_flush(surface);
    unsigned char *base = cairo_image_surface_get_data(surface);
    const int out_stride = cairo_image_surface_get_stride(surface);
    int first = -1, last = -1, count = 0;
    for (int y = top; y <= bottom; ++y) {
        const uint32_t *in = reinterpret_cast<const uint32_t *>(source.pixel_at(0, y));
        uint32_t *out = reinterpret_cast<uint32_t *>(base + static_cast<size_t>(y) * out_stride);
        // Bytes r, g, b, a in memory to the native word 0x00RRGGBB. A window
        // renders all of itself, so most rows come out as they were: only
        // rows that differ are written and counted.
        uint32_t differ = 0;
        for (int x = 0; x < width; ++x) {
            uint32_t v = in[x];
            // On a little-endian machine, bytes r=0x11, g=0x22, b=0x33, a=0xff read as 0xff332211
            // and become 0x00112233; alpha is dropped.
            uint32_t w = (v & 0xff) << 16 | (v & 0xff00) | (v >> 16 & 0xff);
            differ |= out[x] ^ w;
            out[x] = w;
        }
        if (!differ) continue;
        if (first < 0) first = y;
        last = y;
        ++count;
    }
    // One rectangle spans the first to the last differing row: if rows 5 and 9 differ, it marks
    // rows 5 to 9, five rows high.
    if (first >= 0) cairo_surface_mark_dirty_rectangle(surface, 0, first, width, last - first + 1);
    last_rows_copied = count;
}

void vond_screen_image::paint(vond_bitmap &source, wxDC &dc) {
    // The counters are reset first, so a paint that returns early reports no rows copied.
    last_rows_copied = 0;
    ++paint_count;
    if (!source.IsOk()) return;
    wxGraphicsContext *gc = dc.GetGraphicsContext();
    cairo_t *cr = gc ? static_cast<cairo_t *>(gc->GetNativeContext()) : nullptr;
    if (!cr) {
        source.blit_to(dc, 0, 0);
        return;
    }
    int top = 0, bottom = -1;
    bool changed = source.take_changed_rows(&top, &bottom);
    // A new or resized surface gets all of its rows copied, whatever the bitmap reported as
    // changed.
    if (!surface || width != source.GetWidth() || height != source.GetHeight()) {
        if (surface) cairo_surface_destroy(surface);
        width = source.GetWidth();
        height = source.GetHeight();
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        // A failed creation still returns a surface object that must be destroyed; the paint then
        // falls back to a blit.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
            width = height = 0;
            source.blit_to(dc, 0, 0);
            return;
        }
        changed = true;
        top = 0;
        bottom = height - 1;
    }
    if (changed) copy_rows(source, top, bottom);
    cairo_save(cr);
    // SOURCE replaces the destination pixels instead of blending; save and restore keep the
    // context's state for other drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}
