/*
 * Checks the pictures built into the program. load_embedded_images decodes each one into a global
 * vond_bitmap of a fixed size. decode_embedded_png turns any failure into a logged, fully
 * transparent bitmap of the requested size. The helpers scan RGBA pixels to tell the colours apart
 * and to confirm transparency.
 */
#include "display/embedded_images.h"

#include <gmock/gmock.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <vector>

#include "display/bitmap.h"
#include "display/embedded_image_data.h"
#include "tests/support/debug_log_capture.h"

namespace {

void register_png() {
    // PNG decoding needs this handler registered first. Checking before adding keeps it from being
    // registered twice when both tests run.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
}

// Sums of the opaque pixels' channels, to tell which colour a picture is.
struct channel_sums {
    // A pixel with alpha 0 counts as clear, and only pixels with alpha of at least 200 add to the
    // sums. Partly transparent edge pixels therefore count in neither.
    long red = 0, green = 0, blue = 0, opaque = 0, clear = 0;
};

channel_sums sums_of(const vond_bitmap &b) {
    channel_sums s;
    for (int y = 0; y < b.GetHeight(); y++)
        for (int x = 0; x < b.GetWidth(); x++) {
            const uint8_t *p = b.pixel_at(x, y);
            if (p[3] == 0) s.clear++;
            if (p[3] < 200) continue;
            s.opaque++;
            s.red += p[0];
            s.green += p[1];
            s.blue += p[2];
        }
    return s;
}

bool all_transparent(const vond_bitmap &b) {
    for (int y = 0; y < b.GetHeight(); y++)
        for (int x = 0; x < b.GetWidth(); x++)
            if (b.pixel_at(x, y)[3] != 0) return false;
    return true;
}

TEST(EmbeddedImages, LoadDecodesEveryPictureAtItsSizeWithTransparentCorners) {
    register_png();
    debug_log_capture log;
    load_embedded_images();
    struct expected {
        vond_bitmap *bitmap;
        int width, height;
    } table[] = {{logo_image, 172, 43},     {scroll_lock_image, 21, 21}, {status_icons[0], 17, 17},
                 {status_icons[1], 17, 17}, {status_icons[2], 17, 17},   {status_icons[3], 17, 17},
                 {status_icons[4], 17, 17}};
    for (const expected &e : table) {
        ASSERT_NE(e.bitmap, nullptr);
        EXPECT_EQ(e.bitmap->GetWidth(), e.width);
        EXPECT_EQ(e.bitmap->GetHeight(), e.height);
        EXPECT_EQ(e.bitmap->pixel_at(0, 0)[3], 0) << "drawn on a transparent ground";
        EXPECT_GT(sums_of(*e.bitmap).opaque, 20) << "the picture is not blank";
    }
    EXPECT_FALSE(log.contains("unable to decode"));

    // The three hands are told apart by colour: red, pale blue, green.
    channel_sums burning = sums_of(*status_icons[2]);
    channel_sums shocking = sums_of(*status_icons[3]);
    channel_sums sickening = sums_of(*status_icons[4]);
    // Each hand must be dominated by its own channel, for example the burning hand's red sum must
    // exceed twice its green sum.
    EXPECT_GT(burning.red, 2 * burning.green);
    EXPECT_GT(shocking.blue, shocking.red);
    EXPECT_GT(sickening.green, 2 * sickening.red);
    // The padlock is grey.
    channel_sums lock = sums_of(*scroll_lock_image);
    // Equal red, green and blue sums over the opaque pixels are the test's measure of grey.
    EXPECT_EQ(lock.red, lock.green);
    EXPECT_EQ(lock.green, lock.blue);

    // Loading again keeps the pointers already handed out.
    vond_bitmap *logo_before = logo_image;
    load_embedded_images();
    EXPECT_EQ(logo_image, logo_before);
    EXPECT_EQ(logo_image->GetWidth(), 172);
}

TEST(EmbeddedImages, BadDataGivesALoggedTransparentBitmapOfTheExpectedSize) {
    register_png();
    // sizeof counts the terminating zero, so the whole literal, zero included, is passed as data.
    const unsigned char garbage[] = "this is not a PNG file at all";
    // The first 60 bytes of a valid PNG give a real header whose image data is cut off.
    std::vector<unsigned char> truncated(scroll_lock_png, scroll_lock_png + 60);
    std::vector<unsigned char> corrupt(scroll_lock_png, scroll_lock_png + scroll_lock_png_len);
    for (size_t i = 40; i < corrupt.size() - 12; i++)
        corrupt[i] ^= 0x5a; // image data and its checksum no longer agree
    struct bad_case {
        const char *what;
        const unsigned char *bytes;
        size_t length;
        int width, height;
    } cases[] = {
        {"garbage", garbage, sizeof garbage, 21, 21},
        {"truncated", truncated.data(), truncated.size(), 21, 21},
        {"corrupt", corrupt.data(), corrupt.size(), 21, 21},
        {"wrong size", scroll_lock_png, scroll_lock_png_len, 17, 17},
        {"empty", nullptr, 0, 172, 43},
    };
    // Every case must still yield a usable bitmap of the requested size, all transparent, plus a
    // log line naming the image given as the last argument. This includes the valid 21 by 21 PNG
    // requested at 17 by 17, and a null pointer of length 0.
    for (const bad_case &c : cases) {
        debug_log_capture log(1);
        std::unique_ptr<vond_bitmap> b =
            decode_embedded_png(c.bytes, c.length, c.width, c.height, "test");
        ASSERT_TRUE(b && b->IsOk()) << c.what;
        EXPECT_EQ(b->GetWidth(), c.width) << c.what;
        EXPECT_EQ(b->GetHeight(), c.height) << c.what;
        EXPECT_TRUE(all_transparent(*b)) << c.what;
        EXPECT_TRUE(log.contains("unable to decode the test image")) << c.what;
    }
}

} // namespace
