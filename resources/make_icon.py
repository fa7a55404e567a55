#!/usr/bin/env python3
"""Draws the Quorvix icon, a desk phone with its handset in the cradle, as a Windows .ico file.

Two images, 32 x 32 and 16 x 16, each 4 bits per pixel with the 16-colour palette and an AND
mask for the transparent background, as the phone's shell expects of an application icon.
The output depends only on this file, so the build regenerates it byte for byte.

Usage: make_icon.py OUTPUT.ico
"""

import struct
import sys

# The 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# Picture letters and their palette indices; '.' is transparent.
INK = {"K": 0, "D": 8, "S": 7, "W": 15, "C": 14, "N": 4, "R": 9, "G": 10}

PHONE_32 = [
    "................................",
    "................................",
    "................................",
    "....KKKKKK............KKKKKK....",
    "...KDDDDDDKKKKKKKKKKKKDDDDDDK...",
    "...KDDDDDDDDDDDDDDDDDDDDDDDDK...",
    "...KDDDDDDDDDDDDDDDDDDDDDDDDK...",
    "...KDDDDKKKKKKKKKKKKKKKKDDDDK...",
    "....KKKK................KKKK....",
    "....KSSK................KSSK....",
    "..KKKSSKKKKKKKKKKKKKKKKKKSSKKK..",
    "..KSSSSSSSSSSSSSSSSSSSSSSSSSSK..",
    ".KSSSSSSSSSSSSSSSSSSSSSSSSSSSSK.",
    ".KSKKKKKKKKKKKKSSSSSSSSSSSSSSSK.",
    ".KSKCCCCCCCCCCKSSWWSSWWSSWWSSSK.",
    ".KSKCNNNNCCCCCKSSWWSSWWSSWWSSSK.",
    ".KSKCCCCCCCCCCKSSSSSSSSSSSSSSSK.",
    ".KSKCNNNNNNCCCKSSWWSSWWSSWWSSSK.",
    ".KSKCCCCCCCCCCKSSWWSSWWSSWWSSSK.",
    ".KSKKKKKKKKKKKKSSSSSSSSSSSSSSSK.",
    ".KSSSSSSSSSSSSSSSWWSSWWSSWWSSSK.",
    ".KSSRRSSGGSSSSSSSWWSSWWSSWWSSSK.",
    ".KSSSSSSSSSSSSSSSSSSSSSSSSSSSSK.",
    ".KSSSSSSSSSSSSSSSWWSSWWSSWWSSSK.",
    ".KSSDDDDDDDDDDSSSWWSSWWSSWWSSSK.",
    ".KSSSSSSSSSSSSSSSSSSSSSSSSSSSSK.",
    ".KSSSSSSSSSSSSSSSSSSSSSSSSSSSSK.",
    ".KDDDDDDDDDDDDDDDDDDDDDDDDDDDDK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    "................................",
    "................................",
    "................................",
]

PHONE_16 = [
    "................",
    ".KKKK......KKKK.",
    ".KDDDKKKKKKDDDK.",
    ".KDDDDDDDDDDDDK.",
    "..KKK......KKK..",
    ".KKSKKKKKKKKSKK.",
    "KSSSSSSSSSSSSSSK",
    "KSKKKKKSSSSSSSSK",
    "KSKCCCKSWSWSWSSK",
    "KSKCNCKSSSSSSSSK",
    "KSKKKKKSWSWSWSSK",
    "KSSSSSSSSSSSSSSK",
    "KSRSGSSSWSWSWSSK",
    "KDDDDDDDDDDDDDDK",
    "KKKKKKKKKKKKKKKK",
    "................",
]


def row_bytes(bits_per_row):
    """Bytes of one bitmap row, padded to a 32-bit boundary."""
    return (bits_per_row + 31) // 32 * 4


def encode_image(picture):
    """BITMAPINFOHEADER, palette, 4-bit colour bitmap and AND mask of one picture."""
    size = len(picture)
    if any(len(row) != size for row in picture):
        raise ValueError("picture is not square")
    colour_stride = row_bytes(size * 4)
    mask_stride = row_bytes(size)
    colour = bytearray()
    mask = bytearray()
    # Bitmaps are stored bottom row first.
    for row in reversed(picture):
        line = bytearray(colour_stride)
        mask_line = bytearray(mask_stride)
        for x, letter in enumerate(row):
            if letter == ".":
                mask_line[x // 8] |= 0x80 >> (x % 8)
                index = 0
            else:
                index = INK[letter]
            line[x // 2] |= index << 4 if x % 2 == 0 else index
        colour += line
        mask += mask_line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(colour) + len(mask),
                         0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(colour) + bytes(mask)


def encode_icon(pictures):
    images = [encode_image(p) for p in pictures]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for picture, image in zip(pictures, images):
        size = len(picture)
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(encode_icon([PHONE_32, PHONE_16]))


if __name__ == "__main__":
    main()
