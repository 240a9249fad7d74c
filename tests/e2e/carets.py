#!/usr/bin/python3
"""The carets a picture of a text area shows, as a reader sees them.

  carets.py IMAGE X Y WIDTH HEIGHT MIN_HEIGHT

Reads the box of IMAGE (any picture ImageMagick reads) and prints, one a
line, every column of dark pixels (darker than mid grey) at least
MIN_HEIGHT pixels tall, as "X TOP BOTTOM" in the picture's coordinates.
Over a text of blanks and empty lines, a caret is the only such column.
"""
import subprocess
import sys


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    image, x, y, w, h, tall = sys.argv[1], *map(int, sys.argv[2:])
    raw = subprocess.run(["convert", image, "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                          "-colorspace", "gray", "-depth", "8", "gray:-"],
                         check=True, capture_output=True).stdout
    if len(raw) != w * h:
        sys.exit("carets.py: the box is not inside the picture")
    for column in range(w):
        run = 0
        for row in range(h + 1):
            dark = row < h and raw[row * w + column] < 128
            if dark:
                run += 1
                continue
            if run >= tall:
                print(x + column, y + row - run, y + row - 1)
            run = 0


main()
