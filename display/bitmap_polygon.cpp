// Scan-line polygon fill of vond_bitmap. An edge covers the rows after its
// first up to and including its last, so every row meets an even number of
// edges. Only rows inside the bitmap are scanned and spans are clipped, so
// far-away coordinates cost nothing.
#include "display/bitmap.h"

#include "runtime/debug_log.h"

#include <algorithm>

namespace {

struct polygon_edge {
    int64_t y_min; // first row; advanced past each row the edge has been used on
    int64_t y_max;
    double slope; // x change per row
    double x;     // x at y_min
    bool started; // used from the row after its first on
};

// Truncation toward zero of a span end, clamped first so any double converts.
int64_t span_end(double x, int width) {
    if (x < -2.0) return -2;
    if (x > width + 1.0) return width + 1;
    return static_cast<int64_t>(x);
}

} // namespace

void vond_bitmap::DrawPolygon(int count, const vond_point *points, int dx, int dy,
                              const vond_rgb &outline_colour, const vond_rgb &fill_colour) {
    if (count < 3 || !points) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in vond_bitmap::DrawPolygon(), only got %d points, need a minimum of 3.\n",
                points ? count : 0);
        return;
    }
    if (count >= max_polygon_points) {
        if (debug_log_level > 0)
            vond_client_debug_printf(
                "Error in vond_bitmap::DrawPolygon(), got %d points, max is %d.\n", count,
                max_polygon_points);
        return;
    }
    if (!IsOk()) return;

    polygon_edge edges[max_polygon_points];
    int edge_count = 0;
    int64_t scan_first = INT64_MAX, scan_last = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        const vond_point &p = points[i];
        const vond_point &q = points[i == 0 ? count - 1 : i - 1];
        int64_t px = static_cast<int64_t>(p.x) + dx, py = static_cast<int64_t>(p.y) + dy;
        int64_t qx = static_cast<int64_t>(q.x) + dx, qy = static_cast<int64_t>(q.y) + dy;
        if (py == qy) continue;
        polygon_edge &e = edges[edge_count++];
        int64_t top_x = py < qy ? px : qx, bottom_x = py < qy ? qx : px;
        e.y_min = std::min(py, qy);
        e.y_max = std::max(py, qy);
        e.slope = static_cast<double>(bottom_x - top_x) / static_cast<double>(e.y_max - e.y_min);
        e.x = static_cast<double>(top_x);
        e.started = false;
        scan_first = std::min(scan_first, e.y_min);
        scan_last = std::max(scan_last, e.y_max);
    }

    if (edge_count > 0) {
        const uint32_t rgb = vond_pack_rgb(fill_colour);
        int64_t first_row = std::max<int64_t>(scan_first, 0);
        int64_t last_row = std::min<int64_t>(scan_last, height_ - 1);
        // Rows above the bitmap are skipped in one step per edge.
        if (first_row > scan_first) {
            for (int i = 0; i < edge_count; ++i) {
                polygon_edge &e = edges[i];
                if (e.y_min < first_row) {
                    e.x += e.slope * static_cast<double>(first_row - e.y_min);
                    e.y_min = first_row;
                    e.started = true;
                }
            }
        }
        double xs[max_polygon_points];
        for (int64_t y = first_row; y <= last_row; ++y) {
            int n = 0;
            for (int i = 0; i < edge_count; ++i)
                if (edges[i].started && edges[i].y_max >= y) xs[n++] = edges[i].x;
            std::sort(xs, xs + n);
            uint32_t *r = row(static_cast<int>(y));
            for (int i = 0; i + 1 < n; i += 2) {
                int64_t a = std::max<int64_t>(span_end(xs[i], width_), 0);
                int64_t b = std::min<int64_t>(span_end(xs[i + 1], width_), width_ - 1);
                for (int64_t x = a; x <= b; ++x)
                    r[x] = (r[x] & 0xFF000000u) | rgb;
            }
            for (int i = 0; i < edge_count; ++i) {
                polygon_edge &e = edges[i];
                if (e.y_min <= y && e.y_max > y) {
                    e.x += e.slope;
                    e.y_min = y + 1;
                    e.started = true;
                }
            }
        }
    }

    const uint32_t outline = vond_pack_rgb(outline_colour);
    for (int i = 0; i < count; ++i) {
        const vond_point &p = points[i];
        const vond_point &q = points[i == 0 ? count - 1 : i - 1];
        draw_clipped_line(static_cast<int64_t>(p.x) + dx, static_cast<int64_t>(p.y) + dy,
                          static_cast<int64_t>(q.x) + dx, static_cast<int64_t>(q.y) + dy, outline);
    }
}
