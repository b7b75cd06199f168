/*
 * Pixel storage and the main drawing primitives of vond_bitmap. allocate owns the buffer and sets
 * the dirty-row range. Every write reaches memory through the non-const row(), fill_span or
 * pixel_data, which widen that range. take_changed_rows hands the range out and resets it. Each
 * primitive checks IsOk, clips its coordinates in 64-bit arithmetic and keeps the destination's
 * alpha byte, except DrawBitmapIgnoreAlpha, which copies whole words.
 */
#include "display/bitmap.h"

#include "runtime/debug_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The top byte of a packed pixel is alpha, as vond_pack_pixel places it.
const uint32_t alpha_mask = 0xFF000000u;

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Largest s with s * s <= d, exact for any d >= 0 that fits.
int64_t int_sqrt(int64_t d) {
    // The double result can be off by one for large d, so the two loops correct it in both
    // directions. For d = 15, sqrt gives 3.87, which truncates to 3; 9 <= 15 and 16 > 15, so s
    // stays 3.
    int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(d)));
    while (s > 0 && s * s > d)
        --s;
    while ((s + 1) * (s + 1) <= d)
        ++s;
    return s;
}

} // namespace

vond_bitmap::vond_bitmap() {
    allocate(16, 16);
}

vond_bitmap::vond_bitmap(int width, int height) {
    allocate(width, height);
}

vond_bitmap::vond_bitmap(const vond_bitmap &other) {
    CopyFrom(other);
}

vond_bitmap::~vond_bitmap() = default;

void vond_bitmap::allocate(int width, int height) {
    // Freed and zeroed first, so a rejected size or a failed allocation leaves a zero-size bitmap
    // that is not Ok.
    pixels_.reset();
    width_ = height_ = 0;
    if (width <= 0 || height <= 0 || width > max_dimension || height > max_dimension) return;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // nothrow turns allocation failure into a null buffer instead of an exception.
    pixels_.reset(new (std::nothrow) uint32_t[count]);
    if (!pixels_) return;
    width_ = width;
    height_ = height;
    // Every pixel starts with colour bytes 0 and alpha 255.
    std::fill(pixels_.get(), pixels_.get() + count, alpha_mask);
    // A fresh buffer counts as wholly changed: the range is reset and then widened to every row.
    changed_top_ = INT32_MAX;
    changed_bottom_ = -1;
    mark_all_rows();
}

bool vond_bitmap::take_changed_rows(int *top, int *bottom) {
    // Clamping keeps the range inside the current height. The range is cleared even when nothing
    // is returned.
    int t = std::max(changed_top_, 0), b = std::min(changed_bottom_, height_ - 1);
    changed_top_ = INT32_MAX;
    changed_bottom_ = -1;
    if (t > b) return false;
    *top = t;
    *bottom = b;
    return true;
}

void vond_bitmap::CopyFrom(const vond_bitmap &source) {
    // Without this, allocate would free the source's own pixels before copying them.
    if (&source == this) return;
    allocate(source.width_, source.height_);
    // If allocation failed, this bitmap stays not Ok and nothing is copied.
    if (IsOk() && source.IsOk())
        std::memcpy(pixels_.get(), source.pixels_.get(),
                    static_cast<size_t>(width_) * height_ * sizeof(uint32_t));
}

const uint8_t *vond_bitmap::pixel_at(int x, int y) const {
    if (!IsOk() || x < 0 || y < 0 || x >= width_ || y >= height_) return nullptr;
    // Because of the little-endian packing, the bytes at this address are r, g, b, a in that
    // order.
    return reinterpret_cast<const uint8_t *>(row(y) + x);
}

bool vond_bitmap::check_pixels(const char *operation) const {
    if (IsOk()) return true;
    if (debug_log_level > 1)
        vond_client_debug_printf("Error in vond_bitmap::%s(), pixel data failed?\n", operation);
    return false;
}

// Both ends are inclusive and unchecked, so callers must clip x1 and x2 first. row() marks y as
// changed.
void vond_bitmap::fill_span(int y, int x1, int x2, uint32_t value) {
    uint32_t *r = row(y);
    std::fill(r + x1, r + x2 + 1, value);
}

void vond_bitmap::Clear(const vond_rgb &colour) {
    if (!check_pixels("Clear")) return;
    uint32_t value = vond_pack_rgb(colour) | alpha_mask;
    mark_all_rows();
    std::fill(pixels_.get(), pixels_.get() + static_cast<size_t>(width_) * height_, value);
}

// Only the alpha bytes are forced to 255; the colour bytes are kept.
void vond_bitmap::ClearAlpha() {
    if (!check_pixels("ClearAlpha")) return;
    mark_all_rows();
    uint32_t *p = pixels_.get();
    uint32_t *end = p + static_cast<size_t>(width_) * height_;
    for (; p < end; ++p)
        *p |= alpha_mask;
}

void vond_bitmap::SetPixel(int x, int y, const vond_rgb &colour) {
    if (!IsOk() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint32_t &p = row(y)[x];
    // Out-of-range pixels are dropped silently, without the log that check_pixels gives. The old
    // alpha is kept.
    p = (p & alpha_mask) | vond_pack_rgb(colour);
}

void vond_bitmap::SetPixel(int x, int y, int r, int g, int b) {
    SetPixel(x, y, vond_rgb{r, g, b});
}

void vond_bitmap::DrawFilledRectangle(int x1, int y1, int x2, int y2, const vond_rgb &colour) {
    if (!check_pixels("DrawFilledRectangle")) return;
    // The corners are normalised and then clipped: x1 = 5, x2 = -3 gives columns 0 to 5.
    int left = std::max(std::min(x1, x2), 0);
    int right = std::min(std::max(x1, x2), width_ - 1);
    int top = std::max(std::min(y1, y2), 0);
    int bottom = std::min(std::max(y1, y2), height_ - 1);
    if (left > right || top > bottom) return;
    uint32_t value = vond_pack_rgb(colour) | alpha_mask;
    for (int y = top; y <= bottom; ++y)
        fill_span(y, left, right, value);
}

void vond_bitmap::DrawFilledCircle(int cx, int cy, int r, const vond_rgb &colour) {
    if (!check_pixels("DrawFilledCircle")) return;
    // A negative radius is drawn as radius 0, which is a single pixel.
    int64_t radius = r < 0 ? 0 : r;
    if (cy - radius >= height_ || cy + radius < 0) return;
    uint32_t value = vond_pack_rgb(colour) | alpha_mask;
    // r(r+1) in place of r*r rounds the outline. For r = 2, rr = 6. The centre row and rows at ±1
    // get half-width 2, so 5 pixels each. Rows at ±2 get int_sqrt(2) = 1, so 3 pixels each.
    int64_t rr = radius * (radius + 1);
    int64_t first = std::max<int64_t>(cy - radius, 0);
    int64_t last = std::min<int64_t>(cy + radius, height_ - 1);
    for (int64_t y = first; y <= last; ++y) {
        int64_t d = rr - (y - cy) * (y - cy);
        int64_t half = int_sqrt(d < 0 ? 0 : d);
        // Rows whose span lies wholly left or right of the bitmap are skipped before clamping.
        if (cx + half < 0 || cx - half >= width_) continue;
        fill_span(static_cast<int>(y), static_cast<int>(clamp64(cx - half, 0, width_ - 1)),
                  static_cast<int>(clamp64(cx + half, 0, width_ - 1)), value);
    }
}

void vond_bitmap::DrawXGradientRectangle(int x1, int y1, int x2, int y2, const vond_rgb &colour1,
                                         const vond_rgb &colour2) {
    if (!check_pixels("DrawXGradientRectangle")) return;
    draw_gradient_rectangle(true, x1, y1, x2, y2, colour1, colour2);
}

void vond_bitmap::DrawYGradientRectangle(int x1, int y1, int x2, int y2, const vond_rgb &colour1,
                                         const vond_rgb &colour2) {
    if (!check_pixels("DrawYGradientRectangle")) return;
    draw_gradient_rectangle(false, x1, y1, x2, y2, colour1, colour2);
}

void vond_bitmap::draw_gradient_rectangle(bool along_x, int x1, int y1, int x2, int y2,
                                          const vond_rgb &colour1, const vond_rgb &colour2) {
    // 64-bit values keep the later arithmetic and the divisor free of int overflow.
    int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (right < 0 || bottom < 0 || left >= width_ || top >= height_) return;
    // The divisor is the rectangle's size plus one, so the far edge stops
    // just short of colour2.
    int64_t divisor = (along_x ? right - left : bottom - top) + 2;
    const int32_t c1[3] = {colour1.red, colour1.green, colour1.blue};
    const int32_t c2[3] = {colour2.red, colour2.green, colour2.blue};
    int64_t acc[3], step[3];
    for (int i = 0; i < 3; ++i) {
        // The colours are held as 8.8 fixed point. next_colour adds a step before each use, so the
        // first line is already one step past colour1. Red from 0 to 255 over two pixels gives
        // divisor 3 and step 21760, so the pixels are 85 and 170.
        acc[i] = static_cast<int64_t>(c1[i]) * 256;
        step[i] = (static_cast<int64_t>(c2[i]) - c1[i]) * 256 / divisor;
    }
    // Only the visible part is painted; the accumulator starts at colour1 for the first visible
    // line.
    int cl = static_cast<int>(std::max<int64_t>(left, 0));
    int cr = static_cast<int>(std::min<int64_t>(right, width_ - 1));
    int ct = static_cast<int>(std::max<int64_t>(top, 0));
    int cb = static_cast<int>(std::min<int64_t>(bottom, height_ - 1));
    auto next_colour = [&]() {
        for (int i = 0; i < 3; ++i)
            acc[i] += step[i];
        return vond_pack_pixel(static_cast<uint32_t>(acc[0] >> 8),
                               static_cast<uint32_t>(acc[1] >> 8),
                               static_cast<uint32_t>(acc[2] >> 8), 0);
    };
    // Along x, one colour is used per column; otherwise one per row. The alpha bytes are kept in
    // both cases.
    if (along_x) {
        for (int x = cl; x <= cr; ++x) {
            uint32_t rgb = next_colour();
            for (int y = ct; y <= cb; ++y) {
                uint32_t &p = row(y)[x];
                p = (p & alpha_mask) | rgb;
            }
        }
    } else {
        for (int y = ct; y <= cb; ++y) {
            uint32_t rgb = next_colour();
            uint32_t *r = row(y);
            for (int x = cl; x <= cr; ++x)
                r[x] = (r[x] & alpha_mask) | rgb;
        }
    }
}

void vond_bitmap::DrawBitmapIgnoreAlpha(const vond_bitmap &source, int x, int y) {
    if (!IsOk()) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n");
        return;
    }
    if (!source.IsOk()) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n");
        return;
    }
    // These give the source rectangle that lands inside the destination. x = -3 starts at source
    // column 3.
    int64_t sx0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    int64_t sy0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    int64_t sx1 = std::min<int64_t>(source.width_, static_cast<int64_t>(width_) - x);
    int64_t sy1 = std::min<int64_t>(source.height_, static_cast<int64_t>(height_) - y);
    if (sx0 >= sx1 || sy0 >= sy1) return;
    // Whole words are copied, so the source's alpha bytes replace the destination's.
    size_t bytes = static_cast<size_t>(sx1 - sx0) * sizeof(uint32_t);
    for (int64_t sy = sy0; sy < sy1; ++sy)
        std::memmove(row(static_cast<int>(sy + y)) + (sx0 + x),
                     source.row(static_cast<int>(sy)) + sx0, bytes);
}

void vond_bitmap::DrawBitmapUseAlpha(const vond_bitmap &source, int x, int y) {
    if (!IsOk()) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_bitmap::DrawBitmapUseAlpha(), pixel data dest failed?\n");
        return;
    }
    if (!source.IsOk()) {
        if (debug_log_level > 1)
            vond_client_debug_printf(
                "Error in vond_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n");
        return;
    }
    int64_t sx0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    int64_t sy0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    int64_t sx1 = std::min<int64_t>(source.width_, static_cast<int64_t>(width_) - x);
    int64_t sy1 = std::min<int64_t>(source.height_, static_cast<int64_t>(height_) - y);
    // An empty overlap makes these loops run zero times, so no early return is needed.
    for (int64_t sy = sy0; sy < sy1; ++sy) {
        const uint32_t *s = source.row(static_cast<int>(sy));
        uint32_t *d = row(static_cast<int>(sy + y));
        for (int64_t sx = sx0; sx < sx1; ++sx) {
            uint32_t p = s[sx];
            // Each source colour byte is scaled by its alpha with >>8: alpha 255 on 255 gives 254.
            // The result replaces the destination colour rather than blending with it, and the
            // destination alpha is kept.
            uint32_t a = p >> 24;
            uint32_t r = ((p & 255) * a) >> 8;
            uint32_t g = (((p >> 8) & 255) * a) >> 8;
            uint32_t b = (((p >> 16) & 255) * a) >> 8;
            uint32_t &out = d[sx + x];
            out = (out & alpha_mask) | vond_pack_pixel(r, g, b, 0);
        }
    }
}
