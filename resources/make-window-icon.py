#!/usr/bin/python3
"""Renders qvzmenu.svg into qvzmenu.ico, the window icon built into the
program (shown when a menu names none of its own): 16, 32 and 48 pixels as
32-bit bitmaps with their masks, 256 pixels as a PNG entry, as icon editors
write them. Needs GdkPixbuf with its SVG loader (librsvg2-common).
Usage: make-window-icon.py [output.ico]   (default: beside this script)
"""

import os
import struct
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def rgba(size):
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(os.path.join(HERE, "qvzmenu.svg"), size, size)
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    stride, data = pixbuf.get_rowstride(), pixbuf.get_pixels()
    return pixbuf, [data[y * stride:y * stride + size * 4] for y in range(size)]


def bitmap_entry(size):
    _, rows = rgba(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes(p for x in range(size) for p in (row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]))
                      for row in reversed(rows))
    mask_stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(size):
            if row[4 * x + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + colour + mask


def png_entry(size):
    pixbuf, _ = rgba(size)
    ok, data = pixbuf.save_to_bufferv("png", [], [])
    assert ok
    return bytes(data)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "qvzmenu.ico")
    entries = [(16, bitmap_entry(16)), (32, bitmap_entry(32)), (48, bitmap_entry(48)), (256, png_entry(256))]
    offset = 6 + 16 * len(entries)
    directory, images = b"", b""
    for size, data in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(images))
        images += data
    with open(output, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(entries)) + directory + images)
    print(output)


if __name__ == "__main__":
    main()
