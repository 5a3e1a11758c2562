#!/usr/bin/env python3
"""The picture on the setup program's welcome and finish pages (and its uninstaller's): 164 x 314 pixels, an
uncompressed 24-bit BMP, as NSIS's pages show it unscaled. Drawn here, like the switcher's icon: a night sky
over hills, and the translation's white-blue-red flag waving on a pole.

    python3 make_wizard_image.py OUTPUT        draws it into OUTPUT
    python3 make_wizard_image.py --check FILE  prints what keeps FILE from serving instead (exit 1), or nothing
"""
import math
import struct
import sys

WIDTH, HEIGHT = 164, 314
ROW = (WIDTH * 3 + 3) // 4 * 4
WHITE, BLUE, RED = (250, 250, 250), (0, 57, 166), (213, 43, 30)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def draw():
    """Rows of (red, green, blue), top row first."""
    top, bottom = (18, 32, 74), (64, 104, 168)
    pixels = [[mix(top, bottom, y / (HEIGHT - 1))] * WIDTH for y in range(HEIGHT)]

    def put(x, y, colour):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y][x] = colour

    # A few stars, placed by a fixed rule so the same script gives the same bytes.
    for i in range(40):
        x, y = (i * 37 + 11) % WIDTH, (i * 53 + 7) % 150
        put(x, y, mix(pixels[y][x], (255, 255, 230), 0.6 + (i % 3) * 0.2))

    # Two hills, the far one lighter.
    for x in range(WIDTH):
        far = 250 + round(12 * math.sin(x / 23.0))
        near = 272 + round(9 * math.sin(x / 31.0 + 2.0))
        for y in range(far, HEIGHT):
            put(x, y, (36, 84, 56) if y < near else (22, 60, 38))

    # The pole and its knob.
    pole_x, pole_top, pole_foot = 38, 70, 262
    for y in range(pole_top, pole_foot):
        for x in range(pole_x, pole_x + 4):
            put(x, y, mix((170, 170, 176), (110, 110, 118), (x - pole_x) / 3))
    for y in range(pole_top - 7, pole_top + 1):
        for x in range(pole_x - 2, pole_x + 6):
            if (x - pole_x - 1.5) ** 2 + (y - pole_top + 3.5) ** 2 <= 14:
                put(x, y, (230, 190, 60))

    # The flag, waving: each column shifted down by a sine and shaded by its slope.
    flag_left, flag_width, flag_top, stripe = pole_x + 4, 104, pole_top + 4, 22
    for i in range(flag_width):
        phase = i / 16.0
        shift = round(6 * math.sin(phase) * i / flag_width)
        light = 0.85 + 0.15 * math.cos(phase)
        for j in range(3 * stripe):
            colour = (WHITE, BLUE, RED)[j // stripe]
            put(flag_left + i, flag_top + shift + j, tuple(min(255, round(c * light)) for c in colour))
    return pixels


def bmp(pixels):
    data = b""
    for row in reversed(pixels):  # bottom-up
        data += b"".join(struct.pack("<BBB", b, g, r) for r, g, b in row).ljust(ROW, b"\0")
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0, 14 + len(header)) + header + data


def problem(path):
    """What keeps the file at path from being the pages' picture, or None."""
    wanted = f"a BMP of {WIDTH} x {HEIGHT} pixels, uncompressed, 24 bits per pixel"
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        return f"{path} can't be read ({error.strerror})"
    if len(data) < 54 or data[:2] != b"BM":
        return f"{path} is no BMP image; it must be {wanted}"
    offset, = struct.unpack_from("<I", data, 10)
    size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if size < 40:
        return f"{path} is a BMP of an old kind (header of {size} bytes); it must be {wanted}"
    if (width, abs(height)) != (WIDTH, HEIGHT):
        return f"{path} is {width} x {abs(height)} pixels; it must be {wanted}"
    if planes != 1 or bits != 24:
        return f"{path} has {bits} bits per pixel; it must be {wanted}"
    if compression != 0:
        return f"{path} is compressed (method {compression}); it must be {wanted}"
    if offset < 14 + size or offset + ROW * HEIGHT > len(data):
        return f"{path} is cut short: its pixels end before {ROW * HEIGHT} bytes; it must be {wanted}"
    return None


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        found = problem(sys.argv[2])
        if found:
            print(found)
            sys.exit(1)
        sys.exit(0)
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(bmp(draw()))
