// Lines of vond_bitmap. Both walk the classic error-term algorithm, but jump
// straight to the first visible step with the closed form of the error term,
// so a line with ends far outside the bitmap costs only its visible length.
#include "display/bitmap.h"

#include <algorithm>

namespace {

typedef __int128 wide;

int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}
int sign64(int64_t v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Range of steps k in [0, last] for which start + k * direction lies in
// [0, size - 1]; false when there is none.
bool visible_steps(int64_t start, int direction, int64_t last, int size, int64_t *first_k,
                   int64_t *last_k) {
    int64_t lo = 0, hi = last;
    if (direction > 0) {
        lo = std::max<int64_t>(lo, -start);
        hi = std::min<int64_t>(hi, size - 1 - start);
    } else {
        lo = std::max<int64_t>(lo, start - (size - 1));
        hi = std::min<int64_t>(hi, start);
    }
    *first_k = lo;
    *last_k = hi;
    return lo <= hi;
}

} // namespace

void vond_bitmap::DrawLine(int x1, int y1, int x2, int y2, const vond_rgb &colour) {
    if (!IsOk()) return;
    draw_clipped_line(x1, y1, x2, y2, vond_pack_rgb(colour));
}

void vond_bitmap::draw_clipped_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t rgb) {
    if (!IsOk()) return;
    auto plot = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        uint32_t &p = row(static_cast<int>(y))[x];
        p = (p & 0xFF000000u) | rgb;
    };
    if (x1 == x2 && y1 == y2) {
        plot(x1, y1);
        return;
    }
    const int64_t dx = abs64(x2 - x1), dy = abs64(y2 - y1);
    const bool x_major = dy < dx;
    // Major and minor coordinates of both ends, drawn from the smaller major.
    int64_t a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    int64_t a2 = x_major ? x2 : y2, b2 = x_major ? y2 : x2;
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
    }
    const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    const int minor_dir = sign64(b2 - b1);
    const int major_size = x_major ? width_ : height_;
    const int minor_size = x_major ? height_ : width_;
    const int64_t half = major / 2;

    int64_t k, k_last;
    if (!visible_steps(a1, 1, major, major_size, &k, &k_last)) return;
    // Before step k the error is half - k*minor + n*major with n the minor
    // steps taken so far, the one n that keeps it in [0, major).
    wide num = static_cast<wide>(k) * minor - half + major - 1;
    int64_t n = static_cast<int64_t>(num / major);
    int64_t err = static_cast<int64_t>(static_cast<wide>(half) - static_cast<wide>(k) * minor +
                                       static_cast<wide>(n) * major);
    int64_t b = b1 + n * minor_dir;
    for (; k <= k_last; ++k) {
        if ((minor_dir > 0 && b >= minor_size) || (minor_dir < 0 && b < 0)) return;
        if (x_major)
            plot(a1 + k, b);
        else
            plot(b, a1 + k);
        err -= minor;
        if (err < 0) {
            b += minor_dir;
            err += major;
        }
    }
}

void vond_bitmap::DrawGradientLine(int x1, int y1, int x2, int y2, const vond_rgb &colour1,
                                   const vond_rgb &colour2) {
    if (!IsOk()) return;
    const int64_t dx = abs64(static_cast<int64_t>(x2) - x1);
    const int64_t dy = abs64(static_cast<int64_t>(y2) - y1);
    const bool x_major = dx > dy;
    const int64_t a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    const int64_t a2 = x_major ? x2 : y2, b2 = x_major ? y2 : x2;
    const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    const int major_dir = a2 < a1 ? -1 : 1;
    const int minor_dir = sign64(b2 - b1);
    const int64_t steps = major + 1;
    const int32_t c1[3] = {colour1.red, colour1.green, colour1.blue};
    const int32_t c2[3] = {colour2.red, colour2.green, colour2.blue};
    int64_t step[3];
    for (int i = 0; i < 3; ++i)
        step[i] = (static_cast<int64_t>(c2[i]) - c1[i]) * 256 / steps;

    int64_t j, j_last;
    if (!visible_steps(a1, major_dir, major, x_major ? width_ : height_, &j, &j_last)) return;
    const int64_t half = major / 2;
    int64_t err, n;
    if (major < 2) {
        // At most two pixels: walk from the start.
        err = -half;
        n = 0;
        for (int64_t i = 0; i < j; ++i) {
            err += minor;
            if (err >= 0) {
                ++n;
                err -= major;
            }
        }
    } else {
        // Before pixel j the error is j*minor - half - n*major, kept in
        // [-major, 0) by the n minor steps taken so far.
        wide t = static_cast<wide>(j) * minor - half;
        n = t < 0 ? 0 : static_cast<int64_t>(t / major) + 1;
        err = static_cast<int64_t>(t - static_cast<wide>(n) * major);
    }
    int64_t acc[3];
    for (int i = 0; i < 3; ++i)
        acc[i] = static_cast<int64_t>(c1[i]) * 256 + j * step[i];
    int64_t b = b1 + n * minor_dir;
    const int minor_size = x_major ? height_ : width_;
    for (; j <= j_last; ++j) {
        if ((minor_dir > 0 && b >= minor_size) || (minor_dir < 0 && b < 0)) return;
        int64_t a = a1 + j * major_dir;
        int64_t x = x_major ? a : b, y = x_major ? b : a;
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            uint32_t &p = row(static_cast<int>(y))[x];
            p = (p & 0xFF000000u) | vond_pack_pixel(static_cast<uint32_t>(acc[0] >> 8),
                                                    static_cast<uint32_t>(acc[1] >> 8),
                                                    static_cast<uint32_t>(acc[2] >> 8), 0);
        }
        err += minor;
        if (err >= 0) {
            b += minor_dir;
            err -= major;
        }
        for (int i = 0; i < 3; ++i)
            acc[i] += step[i];
    }
}
