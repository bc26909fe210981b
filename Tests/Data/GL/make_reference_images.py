#!/usr/bin/env python3
"""Writes the reference images of the GL tests, computed on the CPU (no GPU involved).

gradient-triangle.png: a 32 x 32 image, black (opaque) where the triangle does not cover a pixel centre, and
elsewhere the colour interpolated linearly from its corners (red, green, blue) at the pixel centre, rounded to
8 bits. The corners lie on GL's sub-pixel grid and no pixel centre lies near an edge, so coverage is exact.
"""
import struct
import zlib

WIDTH = HEIGHT = 32
# Pixel coordinates, rows counted from the top (the tests use the same numbers).
A, B, C = (2.875, 29.125), (28.875, 27.625), (16.125, 2.375)
COLOURS = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))


def edge(p, q, x, y):
    return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])


def write_png(path, width, height, rows):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


def gradient_triangle():
    area = edge(A, B, C[0], C[1])
    rows = []
    # The smallest distance, in pixels, from a pixel centre to the line of an edge.
    closest = min(abs(edge(p, q, x + 0.5, y + 0.5)) / ((q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2) ** 0.5
                  for p, q in ((A, B), (B, C), (C, A)) for y in range(HEIGHT) for x in range(WIDTH))
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            cx, cy = x + 0.5, y + 0.5
            w0, w1, w2 = edge(B, C, cx, cy) / area, edge(C, A, cx, cy) / area, edge(A, B, cx, cy) / area
            if w0 > 0 and w1 > 0 and w2 > 0:
                rgb = [w0 * COLOURS[0][i] + w1 * COLOURS[1][i] + w2 * COLOURS[2][i] for i in range(3)]
                row += [int(c * 255 + 0.5) for c in rgb] + [255]
            else:
                row += [0, 0, 0, 255]
        rows.append(row)
    assert closest > 0.01, "a pixel centre lies too close to an edge"
    write_png("gradient-triangle.png", WIDTH, HEIGHT, rows)


if __name__ == "__main__":
    gradient_triangle()
