// vond_bitmap: the off-screen 32-bit image every custom-drawn window renders
// into with the program's own integer primitives. Pixels live in a buffer of
// our own (bytes red, green, blue, alpha; alpha 255 opaque) and reach the
// toolkit only when blitted. Every primitive clips to the bitmap, so cost
// follows visible pixels however far out of range the coordinates are.
#pragma once

#include "runtime/named_colours.h"

#include <cstdint>
#include <memory>

class vond_glyph_font;
class wxImage;
class wxBitmap;
class wxDC;

struct vond_point {
    int32_t x;
    int32_t y;
};

class vond_bitmap {
  public:
    static constexpr int max_dimension = 32768;
    static constexpr int max_polygon_points = 1000;

    vond_bitmap();                      // 16 by 16
    vond_bitmap(int width, int height); // alpha 255, colours unset
    explicit vond_bitmap(const wxImage &image);
    vond_bitmap(const vond_bitmap &other); // deep copy
    vond_bitmap &operator=(const vond_bitmap &) = delete;
    ~vond_bitmap();

    // This bitmap becomes an independent copy of source (size and pixels).
    void CopyFrom(const vond_bitmap &source);

    // A bitmap without pixels (zero size, or allocation failed) is not Ok;
    // primitives on it draw nothing and log.
    bool IsOk() const { return pixels_ != nullptr; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int stride() const { return width_ * 4; }
    // Raw write access counts as a change of every row.
    uint8_t *pixel_data() {
        mark_all_rows();
        return reinterpret_cast<uint8_t *>(pixels_.get());
    }
    const uint8_t *pixel_data() const { return reinterpret_cast<const uint8_t *>(pixels_.get()); }
    // The 4 bytes (r, g, b, a) of one pixel, or NULL outside the bitmap.
    const uint8_t *pixel_at(int x, int y) const;

    void Clear(const vond_rgb &colour);
    void ClearAlpha();

    void SetPixel(int x, int y, const vond_rgb &colour);
    void SetPixel(int x, int y, int r, int g, int b);
    void DrawLine(int x1, int y1, int x2, int y2, const vond_rgb &colour);
    void DrawGradientLine(int x1, int y1, int x2, int y2, const vond_rgb &colour1,
                          const vond_rgb &colour2);

    void DrawFilledRectangle(int x1, int y1, int x2, int y2, const vond_rgb &colour);
    void DrawFilledCircle(int cx, int cy, int r, const vond_rgb &colour);
    void DrawXGradientRectangle(int x1, int y1, int x2, int y2, const vond_rgb &colour1,
                                const vond_rgb &colour2);
    void DrawYGradientRectangle(int x1, int y1, int x2, int y2, const vond_rgb &colour1,
                                const vond_rgb &colour2);
    // 3 to 999 points, each offset by (dx, dy): scan-line fill, then outline.
    void DrawPolygon(int count, const vond_point *points, int dx, int dy,
                     const vond_rgb &outline_colour, const vond_rgb &fill_colour);

    void DrawBitmapIgnoreAlpha(const vond_bitmap &source, int x, int y);
    void DrawBitmapUseAlpha(const vond_bitmap &source, int x, int y);

    // Glyphs hold white text on black; the green byte is the coverage.
    void DrawTextGlyph(const vond_bitmap &glyph, int x, int y, const vond_rgb &text_colour,
                       const vond_rgb &background_colour);
    void DrawTextGlyphTransparent(const vond_bitmap &glyph, int x, int y,
                                  const vond_rgb &text_colour);
    void DrawText(const vond_glyph_font &font, const char *text, int x, int y,
                  const vond_rgb &text_colour, const vond_rgb &background_colour);
    void DrawTextTransparent(const vond_glyph_font &font, const char *text, int x, int y,
                             const vond_rgb &text_colour);
    static void MeasureText(const vond_glyph_font &font, const char *text, int *width, int *height);

    // The rows written since the last call, both ends inclusive (every write
    // path marks its rows); false when none were. The screen image uses it to
    // copy only what changed.
    bool take_changed_rows(int *top, int *bottom);

    // Frames. DrawOutline: a one-pixel rectangle of width by height in the
    // colour, its four corners black. DrawBorderEdges: the edges named by the
    // mask, left 8 (two columns), right 2 (two columns), top 1, bottom 4; with
    // NULL the outer lines are white and the left inner column grey, else all
    // are the colour.
    enum { edge_top = 1, edge_right = 2, edge_bottom = 4, edge_left = 8 };
    void DrawOutline(const vond_rgb &colour, int width, int height);
    void DrawBorderEdges(int width, int height, int edge_mask, const vond_rgb *colour);

    // Toolkit side: an opaque copy for painting, and a blit onto a DC.
    wxImage to_wx_image() const;
    wxBitmap to_wx_bitmap() const;
    void blit_to(wxDC &dc, int x, int y) const;

  private:
    void allocate(int width, int height);
    void mark_rows(int top, int bottom) {
        if (top < changed_top_) changed_top_ = top;
        if (bottom > changed_bottom_) changed_bottom_ = bottom;
    }
    void mark_all_rows() { mark_rows(0, height_ - 1); }
    // Write access to a row marks it changed; reads go through the const one.
    uint32_t *row(int y) {
        mark_rows(y, y);
        return pixels_.get() + static_cast<size_t>(y) * width_;
    }
    const uint32_t *row(int y) const { return pixels_.get() + static_cast<size_t>(y) * width_; }
    bool check_pixels(const char *operation) const;
    void fill_span(int y, int x1, int x2, uint32_t value);
    void draw_clipped_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t rgb);
    void draw_gradient_rectangle(bool along_x, int x1, int y1, int x2, int y2,
                                 const vond_rgb &colour1, const vond_rgb &colour2);
    // table: the opaque colour for each coverage, or NULL to compute it.
    template <bool opaque>
    void draw_glyph(const vond_bitmap &glyph, int x, int y, const vond_rgb &text_colour,
                    const vond_rgb &background_colour, const uint32_t *table);
    template <bool opaque>
    void draw_text(const vond_glyph_font &font, const char *text, int x, int y,
                   const vond_rgb &text_colour, const vond_rgb &background_colour);

    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<uint32_t[]> pixels_;
    int changed_top_ = INT32_MAX;
    int changed_bottom_ = -1;
};

// Pixels are kept as one 32-bit word each, bytes r, g, b, a in memory order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel packing assumes little endian");
inline uint32_t vond_pack_pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 255) | (g & 255) << 8 | (b & 255) << 16 | (a & 255) << 24;
}
inline uint32_t vond_pack_rgb(const vond_rgb &c) {
    return vond_pack_pixel(static_cast<uint32_t>(c.red), static_cast<uint32_t>(c.green),
                           static_cast<uint32_t>(c.blue), 0);
}
