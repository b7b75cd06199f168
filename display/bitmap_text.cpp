// Glyph and text drawing of vond_bitmap. A glyph's green byte E is the
// coverage: opaque text mixes text and background colours by E, transparent
// text mixes over the pixels already there; alpha bytes are not written.
#include "display/bitmap.h"

#include "display/glyph_font.h"
#include "runtime/debug_log.h"

#include <algorithm>

namespace {

// This is the same top-byte alpha as in bitmap.cpp; text drawing never changes it.
const uint32_t alpha_mask = 0xFF000000u;

// One channel of the mix, rounding toward zero as integer division does.
// Colours outside 0-255 could make the sum negative; for all others a shift
// gives the same result faster.
inline uint32_t mix_channel(int32_t e, int32_t text, int32_t under) {
    // For e = 255, text 200 and under 50, the sum is 51000, and 51000 >> 8 gives 199. Full
    // coverage therefore lands just below the text colour.
    int32_t sum = e * text + (255 - e) * under;
    return sum >= 0 ? static_cast<uint32_t>(sum) >> 8 : static_cast<uint32_t>(sum / 256);
}

inline uint32_t mix(int32_t e, const int32_t text[3], int32_t r, int32_t g, int32_t b) {
    return vond_pack_pixel(mix_channel(e, text[0], r), mix_channel(e, text[1], g),
                           mix_channel(e, text[2], b), 0);
}

// Opaque glyph pixels depend on the coverage alone: one colour per E.
void build_opaque_table(const vond_rgb &text_colour, const vond_rgb &background,
                        uint32_t table[256]) {
    const int32_t text[3] = {text_colour.red, text_colour.green, text_colour.blue};
    // Entry 0 is set directly so zero coverage gives the exact background; mix would turn 255 into
    // 254.
    table[0] = vond_pack_rgb(background);
    for (int e = 1; e < 256; ++e)
        table[e] = mix(e, text, background.red, background.green, background.blue);
}

} // namespace

template <bool opaque>
void vond_bitmap::draw_glyph(const vond_bitmap &glyph, int x, int y, const vond_rgb &text_colour,
                             const vond_rgb &background_colour, const uint32_t *table) {
    const char *name = opaque ? "DrawTextGlyph" : "DrawTextGlyphTransparent";
    if (!IsOk()) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in vond_bitmap::%s(), pixel data dest failed?\n", name);
        return;
    }
    if (!glyph.IsOk()) {
        if (debug_log_level > 1)
            vond_client_debug_printf("Error in vond_bitmap::%s(), pixel data src failed?\n", name);
        return;
    }
    // The glyph rectangle is clipped to the destination in 64-bit arithmetic, as
    // DrawBitmapIgnoreAlpha does.
    const int64_t gx0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    const int64_t gy0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    const int64_t gx1 = std::min<int64_t>(glyph.width_, static_cast<int64_t>(width_) - x);
    const int64_t gy1 = std::min<int64_t>(glyph.height_, static_cast<int64_t>(height_) - y);
    const int32_t text[3] = {text_colour.red, text_colour.green, text_colour.blue};
    const int32_t back[3] = {background_colour.red, background_colour.green,
                             background_colour.blue};
    const uint32_t back_rgb = vond_pack_rgb(background_colour);
    for (int64_t gy = gy0; gy < gy1; ++gy) {
        const uint32_t *s = glyph.row(static_cast<int>(gy));
        uint32_t *d = row(static_cast<int>(gy + y));
        for (int64_t gx = gx0; gx < gx1; ++gx) {
            // Only the green byte is read as coverage; the glyph's other bytes are ignored.
            const int32_t e = static_cast<int32_t>((s[gx] >> 8) & 255);
            uint32_t &p = d[gx + x];
            uint32_t rgb;
            if (opaque) {
                // With a table each pixel is one lookup. Without one, the colour is computed the
                // same way, with e = 0 giving the exact background.
                rgb = table ? table[e]
                            : (e == 0 ? back_rgb : mix(e, text, back[0], back[1], back[2]));
            } else {
                // Uncovered pixels are left as they are, so the existing picture shows through.
                if (e == 0) continue;
                // This mixes with the destination pixel's current colour bytes rather than a fixed
                // background.
                rgb = mix(e, text, static_cast<int32_t>(p & 255),
                          static_cast<int32_t>((p >> 8) & 255),
                          static_cast<int32_t>((p >> 16) & 255));
            }
            p = (p & alpha_mask) | rgb;
        }
    }
}

void vond_bitmap::DrawTextGlyph(const vond_bitmap &glyph, int x, int y, const vond_rgb &text_colour,
                                const vond_rgb &background_colour) {
    draw_glyph<true>(glyph, x, y, text_colour, background_colour, nullptr);
}

void vond_bitmap::DrawTextGlyphTransparent(const vond_bitmap &glyph, int x, int y,
                                           const vond_rgb &text_colour) {
    draw_glyph<false>(glyph, x, y, text_colour, text_colour, nullptr);
}

template <bool opaque>
void vond_bitmap::draw_text(const vond_glyph_font &font, const char *text, int x, int y,
                            const vond_rgb &text_colour, const vond_rgb &background_colour) {
    // Text that starts right of or below the bitmap draws nothing, and so does a null string.
    if (!text || x > width_ || y > height_) return;
    uint32_t table[256];
    // The table is built once per string, so every glyph pixel after that is a lookup.
    if (opaque) build_opaque_table(text_colour, background_colour, table);
    int64_t pen = x;
    // The loop stops once the pen reaches the right edge; the remaining characters are not drawn.
    for (const char *p = text; *p && pen < width_; ++p) {
        // Only the low 7 bits of each char select a glyph. A char with no glyph is skipped and
        // does not move the pen.
        const vond_bitmap *glyph = font.get_glyph(*p & 0x7F);
        if (!glyph) continue;
        // Glyphs entirely left of the bitmap only advance the pen.
        if (pen + glyph->GetWidth() > 0)
            draw_glyph<opaque>(*glyph, static_cast<int>(pen), y, text_colour, background_colour,
                               opaque ? table : nullptr);
        // The pen advances by the glyph's width, whether or not the glyph was drawn.
        pen += glyph->GetWidth();
    }
}

void vond_bitmap::DrawText(const vond_glyph_font &font, const char *text, int x, int y,
                           const vond_rgb &text_colour, const vond_rgb &background_colour) {
    draw_text<true>(font, text, x, y, text_colour, background_colour);
}

void vond_bitmap::DrawTextTransparent(const vond_glyph_font &font, const char *text, int x, int y,
                                      const vond_rgb &text_colour) {
    draw_text<false>(font, text, x, y, text_colour, text_colour);
}

void vond_bitmap::MeasureText(const vond_glyph_font &font, const char *text, int *width,
                              int *height) {
    // Measuring is left entirely to the font.
    font.measure_text(text, width, height);
}
