// vond_screen_image: the toolkit side of one custom-drawn window's back
// buffer. It holds one image of the window's size in the screen's own pixel
// format (a cairo image surface), made again only when the size changes. A
// paint copies into it just the rows of the back buffer that changed since
// the last paint, then draws it; nothing per paint allocates memory in
// proportion to the window's area. Where the device context has no cairo
// context it falls back to a plain toolkit blit. GUI thread only.
#pragma once

typedef struct _cairo_surface cairo_surface_t;
class vond_bitmap;
class wxDC;

class vond_screen_image {
  public:
    vond_screen_image() = default;
    ~vond_screen_image();
    vond_screen_image(const vond_screen_image &) = delete;
    vond_screen_image &operator=(const vond_screen_image &) = delete;

    // Brings the image up to date with source and draws it at (0, 0).
    void paint(vond_bitmap &source, wxDC &dc);

    // The image's own pixels (0x00RRGGBB words), for tests; NULL before the
    // first paint.
    const unsigned char *data() const;
    int stride() const;
    // Rows copied by the last paint, and paints so far.
    int rows_copied() const { return last_rows_copied; }
    int paints() const { return paint_count; }

  private:
    // Copies rows top..bottom (inclusive) of source into the image.
    void copy_rows(const vond_bitmap &source, int top, int bottom);

    cairo_surface_t *surface = nullptr;
    int width = 0;
    int height = 0;
    int last_rows_copied = 0;
    int paint_count = 0;
};
