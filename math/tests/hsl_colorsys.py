#!/usr/bin/env python3
"""Writes the colours of a 21-step grid of hue, saturation and lightness as
Python's colorsys gives them (note its h, l, s order), one "h s l r g b" line
each, for the colour conversion's test."""
import colorsys
import os
import sys

STEPS = 20


def main():
    out = sys.argv[1]
    lines = []
    for i in range(STEPS + 1):
        for j in range(STEPS + 1):
            for k in range(STEPS + 1):
                h, s, l = i / STEPS, j / STEPS, k / STEPS
                r, g, b = colorsys.hls_to_rgb(h, l, s)
                lines.append("%r %r %r %r %r %r\n" % (h, s, l, r, g, b))
    temporary = out + ".tmp"
    with open(temporary, "w") as f:
        f.writelines(lines)
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
