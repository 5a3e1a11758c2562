#!/usr/bin/env python3
"""Draws langtoggle's icon, a white-blue-red flag on a pole, and writes it as langtoggle.ico: two images,
32 x 32 and 16 x 16, 16 colours each (4 bits per pixel, the standard palette, a 1-bit transparency mask).

    python3 make_icon.py [OUTPUT]
"""
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, DARK_GRAY, LIGHT_GRAY, RED, BLUE, WHITE, YELLOW = 0, 8, 7, 9, 12, 15, 11
CLEAR = None


# Rectangles (left, top, right, bottom, colour) in pixels of each size, drawn in order.
SHAPES = {
    32: [(3, 1, 6, 3, YELLOW),           # the knob
         (4, 3, 6, 31, DARK_GRAY),       # the pole
         (6, 4, 30, 22, BLACK),          # the flag's outline
         (7, 5, 29, 11, WHITE), (7, 11, 29, 16, BLUE), (7, 16, 29, 21, RED),
         (2, 30, 9, 32, LIGHT_GRAY)],    # the foot
    16: [(1, 0, 3, 1, YELLOW),
         (2, 1, 3, 15, DARK_GRAY),
         (3, 2, 15, 11, BLACK),
         (4, 3, 14, 5, WHITE), (4, 5, 14, 8, BLUE), (4, 8, 14, 10, RED),
         (1, 15, 5, 16, LIGHT_GRAY)],
}


def draw(size):
    """Rows of palette indexes (CLEAR where transparent), top row first."""
    pixels = [[CLEAR] * size for _ in range(size)]
    for x0, y0, x1, y1, colour in SHAPES[size]:
        for y in range(y0, y1):
            for x in range(x0, x1):
                pixels[y][x] = colour
    return pixels


def image(size):
    pixels = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    colour_row = (size // 2 + 3) // 4 * 4
    mask_row = (size // 8 + 3) // 4 * 4
    colours, mask = b"", b""
    for row in reversed(pixels):  # bottom-up
        nibbles = [0 if p is CLEAR else p for p in row]
        packed = bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, size, 2))
        colours += packed.ljust(colour_row, b"\0")
        bits = 0
        for p in row:
            bits = bits << 1 | (1 if p is CLEAR else 0)
        mask += bits.to_bytes(size // 8, "big").ljust(mask_row, b"\0")
    return header + palette + colours + mask


def icon_file(sizes):
    images = [image(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    output = sys.argv[1] if len(sys.argv) > 1 else "langtoggle.ico"
    with open(output, "wb") as f:
        f.write(icon_file([32, 16]))
