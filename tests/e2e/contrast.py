#!/usr/bin/python3
"""The contrast of a text with the colour behind it, as a reader sees it.

  contrast.py IMAGE X Y WIDTH HEIGHT

Reads the box of IMAGE (any picture ImageMagick reads) and prints three
fields: the box's background (its commonest colour, as #RRGGBB), the
contrast ratio of the pixel farthest from it in luminance (the text's own
colour, where antialiasing has not blended it), and how many pixels differ
from the background. Ratios follow the Web Content Accessibility
Guidelines: (L1 + 0.05) / (L2 + 0.05) of relative luminances.
"""
import collections
import subprocess
import sys


def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    image, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:])
    raw = subprocess.run(["convert", image, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]
    if not pixels:
        sys.exit("contrast.py: the box is empty")
    background = collections.Counter(pixels).most_common(1)[0][0]
    lb = luminance(background)

    def ratio(rgb):
        lo, hi = sorted((luminance(rgb), lb))
        return (hi + 0.05) / (lo + 0.05)

    best = max(ratio(p) for p in pixels)
    differing = sum(p != background for p in pixels)
    print("#%02X%02X%02X %.2f %d" % (*background, best, differing))


main()
