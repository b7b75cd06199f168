#!/usr/bin/env python3
"""Draws the client's built-in pictures (the word mark and the status-bar
icons) and writes them as PNG byte arrays into display/embedded_image_data.cpp.

The pictures are drawn here from simple shapes, 4x4 supersampled, so the
artwork is the project's own and can be changed by editing this file:

    python3 tools/make_embedded_images.py
"""

import math
import os
import struct
import sys
import zlib

SUPER = 4  # samples per pixel along each axis


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        # premultiplied-free straight RGBA, floats 0..1
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def coverage(self, inside, x0=0, y0=0, x1=None, y1=None):
        """Per-pixel coverage of the shape inside(x, y) (pixel units)."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        cov = {}
        step = 1.0 / SUPER
        for py in range(max(0, y0), min(self.height, y1)):
            for px in range(max(0, x0), min(self.width, x1)):
                hits = 0
                for sy in range(SUPER):
                    for sx in range(SUPER):
                        if inside(px + (sx + 0.5) * step, py + (sy + 0.5) * step):
                            hits += 1
                if hits:
                    cov[(px, py)] = hits / (SUPER * SUPER)
        return cov

    def paint(self, cov, colour, opacity=1.0):
        r, g, b = (c / 255.0 for c in colour)
        for (px, py), c in cov.items():
            a = c * opacity
            p = self.pixels[py * self.width + px]
            out_a = a + p[3] * (1 - a)
            if out_a <= 0:
                continue
            for i, v in enumerate((r, g, b)):
                p[i] = (v * a + p[i] * p[3] * (1 - a)) / out_a
            p[3] = out_a

    def fill(self, inside, colour, opacity=1.0):
        self.paint(self.coverage(inside), colour, opacity)

    def png(self):
        raw = bytearray()
        for y in range(self.height):
            raw.append(0)  # filter: none
            for x in range(self.width):
                p = self.pixels[y * self.width + x]
                if p[3] <= 0:
                    raw += b"\0\0\0\0"
                else:
                    raw += bytes(max(0, min(255, int(round(v * 255)))) for v in p)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# Shapes: each returns inside(x, y).

def segment(ax, ay, bx, by, width):
    half = width / 2.0

    def inside(x, y):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        ex, ey = ax + t * dx - x, ay + t * dy - y
        return ex * ex + ey * ey <= half * half
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, rx, ry, width, keep=lambda dx, dy: True):
    """An elliptical ring; keep(dx, dy) selects the part drawn."""
    def inside(x, y):
        dx, dy = x - cx, y - cy
        if not keep(dx, dy):
            return False
        d = math.hypot(dx / rx, dy / ry)
        return abs(d - 1.0) * min(rx, ry) <= width / 2.0
    return inside


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        odd = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                odd = not odd
            j = i
        return odd
    return inside


def grow(shape, amount):
    """The shape widened by amount pixels (sampled on a small ring)."""
    offsets = [(amount * math.cos(a * math.pi / 4), amount * math.sin(a * math.pi / 4))
               for a in range(8)]
    return lambda x, y: shape(x, y) or any(shape(x + dx, y + dy) for dx, dy in offsets)


def outlined(canvas, shape, colour, edge, width=0.9):
    canvas.fill(grow(shape, width), edge)
    canvas.fill(shape, colour)


# The pictures.

def scroll_lock():
    c = Canvas(21, 21)
    shackle = ring(10.5, 8.0, 5.0, 5.5, 2.2, keep=lambda dx, dy: dy <= 0)
    legs = union(segment(5.5, 8.0, 5.5, 10.0, 2.2), segment(15.5, 8.0, 15.5, 10.0, 2.2))
    outlined(c, union(shackle, legs), (168, 168, 168), (60, 60, 60))
    body = rounded_rect(3.0, 9.5, 18.0, 19.5, 1.6)
    outlined(c, body, (150, 150, 150), (56, 56, 56))
    c.fill(rounded_rect(4.2, 10.4, 16.8, 12.0, 0.8), (196, 196, 196))  # light edge
    c.fill(union(disc(10.5, 13.8, 1.5), polygon([(9.7, 14.5), (11.3, 14.5), (11.8, 17.5),
                                                  (9.2, 17.5)])), (48, 48, 48))
    return c


def sword_prohibited():
    c = Canvas(17, 17)
    outlined(c, ring(8.5, 8.5, 7.0, 7.0, 2.0), (224, 32, 32), (110, 0, 0), 0.6)
    blade = polygon([(2.6, 13.2), (3.8, 14.4), (14.0, 4.6), (15.0, 2.0), (12.4, 3.0)])
    outlined(c, blade, (226, 230, 238), (60, 64, 72), 0.7)
    c.fill(segment(1.4, 10.2, 6.8, 15.6, 1.7), (176, 132, 48))  # guard
    c.fill(segment(1.2, 15.8, 3.4, 13.6, 1.9), (110, 70, 30))  # grip
    outlined(c, segment(3.6, 3.6, 13.4, 13.4, 2.0), (224, 32, 32), (110, 0, 0), 0.6)
    return c


def letter_z(x, y, size, width):
    return union(segment(x, y, x + size, y, width),
                 segment(x + size, y, x, y + size, width),
                 segment(x, y + size, x + size, y + size, width))


def sleep_z():
    c = Canvas(17, 17)
    zs = union(letter_z(1.6, 8.6, 6.4, 1.6), letter_z(8.6, 4.2, 4.2, 1.3),
               letter_z(12.6, 1.4, 2.8, 1.1))
    outlined(c, zs, (176, 208, 255), (50, 70, 120), 0.6)
    return c


def open_hand(colour, edge):
    c = Canvas(17, 17)
    palm = rounded_rect(4.2, 7.6, 12.8, 15.6, 2.6)
    fingers = union(segment(5.2, 8.5, 5.2, 3.4, 2.0), segment(7.6, 8.0, 7.6, 1.8, 2.1),
                    segment(10.0, 8.0, 10.0, 2.2, 2.1), segment(12.2, 8.8, 12.2, 4.4, 1.9))
    thumb = segment(4.8, 12.8, 1.8, 8.2, 2.2)
    outlined(c, union(palm, fingers, thumb), colour, edge, 0.8)
    return c


# A stroke font for the word mark: each letter is a list of shapes in a box
# of width w and height h placed at (x, y).
def glyph(letter, x, y, w, h, t):
    mid = y + h / 2.0
    if letter == "Q":
        return union(ring(x + w / 2, mid, w / 2 - t / 2, h / 2 - t / 2, t),
                     segment(x + w * 0.55, y + h * 0.68, x + w, y + h, t))
    if letter == "U":
        r = w / 2 - t / 2
        return union(segment(x + t / 2, y, x + t / 2, y + h - r - t / 2, t),
                     segment(x + w - t / 2, y, x + w - t / 2, y + h - r - t / 2, t),
                     ring(x + w / 2, y + h - r - t / 2, r, r, t, keep=lambda dx, dy: dy >= 0))
    if letter == "E":
        return union(segment(x + t / 2, y + t / 2, x + t / 2, y + h - t / 2, t),
                     segment(x + t / 2, y + t / 2, x + w, y + t / 2, t),
                     segment(x + t / 2, mid, x + w * 0.8, mid, t),
                     segment(x + t / 2, y + h - t / 2, x + w, y + h - t / 2, t))
    if letter == "L":
        return union(segment(x + t / 2, y, x + t / 2, y + h - t / 2, t),
                     segment(x + t / 2, y + h - t / 2, x + w, y + h - t / 2, t))
    if letter == "M":
        return union(segment(x + t / 2, y + h, x + t / 2, y + t / 2, t),
                     segment(x + t / 2, y + t / 2, x + w / 2, y + h * 0.62, t),
                     segment(x + w / 2, y + h * 0.62, x + w - t / 2, y + t / 2, t),
                     segment(x + w - t / 2, y + t / 2, x + w - t / 2, y + h, t))
    if letter == "O":
        return ring(x + w / 2, mid, w / 2 - t / 2, h / 2 - t / 2, t)
    if letter == "R":
        bowl_h = h * 0.54
        r = bowl_h / 2 - t / 2
        return union(segment(x + t / 2, y + h, x + t / 2, y + t / 2, t),
                     segment(x + t / 2, y + t / 2, x + w - r - t / 2, y + t / 2, t),
                     segment(x + t / 2, y + bowl_h - t / 2, x + w - r - t / 2, y + bowl_h - t / 2, t),
                     ring(x + w - r - t / 2, y + bowl_h / 2, r, r, t, keep=lambda dx, dy: dx >= 0),
                     segment(x + w * 0.45, y + bowl_h - t / 2, x + w - t / 2, y + h, t))
    raise ValueError(letter)


def box_blur(values, width, height, radius):
    out = [0.0] * (width * height)
    for y in range(height):
        for x in range(width):
            total = 0.0
            for dx in range(-radius, radius + 1):
                xx = min(max(x + dx, 0), width - 1)
                total += values[y * width + xx]
            out[y * width + x] = total / (2 * radius + 1)
    values, out = out, [0.0] * (width * height)
    for y in range(height):
        for x in range(width):
            total = 0.0
            for dy in range(-radius, radius + 1):
                yy = min(max(y + dy, 0), height - 1)
                total += values[yy * width + x]
            out[y * width + x] = total / (2 * radius + 1)
    return out


def logo():
    c = Canvas(172, 43)
    word = "QUELLMOOR"
    letter_w, gap, h, t = 15.0, 2.4, 25.0, 3.0
    total = len(word) * letter_w + (len(word) - 1) * gap
    x = (172 - total) / 2.0
    y = (43 - h) / 2.0
    shapes = []
    for letter in word:
        shapes.append(glyph(letter, x, y, letter_w, h, t))
        x += letter_w + gap
    text = union(*shapes)
    cov = c.coverage(text)
    mask = [0.0] * (172 * 43)
    for (px, py), v in cov.items():
        mask[py * 172 + px] = v
    glow = box_blur(box_blur(mask, 172, 43, 3), 172, 43, 2)
    c.paint({(i % 172, i // 172): min(1.0, v * 1.6) for i, v in enumerate(glow) if v > 0.004},
            (255, 196, 110), 0.85)
    c.paint(cov, (248, 242, 226))
    return c


PICTURES = [
    ("logo_png", logo),
    ("scroll_lock_png", scroll_lock),
    ("status_icon_no_weapon_png", sword_prohibited),
    ("status_icon_asleep_png", sleep_z),
    ("status_icon_burning_hands_png", lambda: open_hand((222, 48, 36), (96, 12, 8))),
    ("status_icon_shocking_grasp_png", lambda: open_hand((168, 204, 255), (44, 66, 120))),
    ("status_icon_sickening_touch_png", lambda: open_hand((64, 190, 64), (16, 80, 16))),
]


def as_c_array(name, data):
    lines = ["const unsigned char %s[] = {" % name]
    for i in range(0, len(data), 12):
        lines.append("  " + ", ".join("0x%02x" % b for b in data[i:i + 12]) + ",")
    lines.append("};")
    lines.append("const unsigned int %s_len = %d;" % (name, len(data)))
    return "\n".join(lines)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "display", "embedded_image_data.cpp")
    # The arrays keep the generator's layout; the source-layout check skips them.
    parts = ["// Generated by tools/make_embedded_images.py; edit that script, not this file.",
             "// clang-format off",
             "#include \"display/embedded_image_data.h\"", ""]
    for name, draw in PICTURES:
        parts.append(as_c_array(name, draw().png()))
        parts.append("")
    with open(out, "w") as f:
        f.write("\n".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
