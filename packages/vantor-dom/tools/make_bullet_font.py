#!/usr/bin/env python3
"""Writes the list-marker font, family "Bullet": the bullet, circle and square markers, the white
square that stands in for counter styles the document does not number, and the two disclosure
triangles, plus a space. Alongside the font it writes a C++ include with the font's bytes as a
list of hex literals, which the document library embeds.

The output is reproducible: the head table's dates are fixed, so the same script always gives the
same bytes.

Usage: make_bullet_font.py OUTPUT.ttf OUTPUT.inc
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1000
ASCENT = 800
DESCENT = 200
ADVANCE = 600
X_HEIGHT = 450
CAP_HEIGHT = 650
# Markers sit around the middle of the x-height, where a lower-case letter's body is.
MIDDLE_X = ADVANCE / 2
MIDDLE_Y = X_HEIGHT / 2 + 20
# 2001-01-01 in seconds since 1904-01-01, the head table's epoch.
FIXED_DATE = 3061152000


def polygon(pen, points):
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def circle_points(radius, clockwise, steps=48):
    # TrueType fills clockwise outer contours; a counter-clockwise contour inside cuts a hole.
    sign = -1 if clockwise else 1
    return [(round(MIDDLE_X + radius * math.cos(sign * 2 * math.pi * i / steps)),
             round(MIDDLE_Y + radius * math.sin(sign * 2 * math.pi * i / steps))) for i in range(steps)]


def square_points(half, clockwise):
    pts = [(MIDDLE_X - half, MIDDLE_Y - half), (MIDDLE_X - half, MIDDLE_Y + half),
           (MIDDLE_X + half, MIDDLE_Y + half), (MIDDLE_X + half, MIDDLE_Y - half)]
    pts = [(round(x), round(y)) for x, y in pts]
    return pts if clockwise else list(reversed(pts))


def glyph(*contours):
    pen = TTGlyphPen(None)
    for c in contours:
        polygon(pen, c)
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


GLYPHS = {
    0x0020: empty,
    # bullet (disc)
    0x2022: lambda: glyph(circle_points(130, True)),
    # white bullet (circle)
    0x25E6: lambda: glyph(circle_points(130, True), circle_points(80, False)),
    # black small square (square)
    0x25AA: lambda: glyph(square_points(110, True)),
    # black square
    0x25A0: lambda: glyph(square_points(170, True)),
    # white square (counter styles without numbering here)
    0x25A1: lambda: glyph(square_points(170, True), square_points(120, False)),
    # black down-pointing small triangle (disclosure-open)
    0x25BE: lambda: glyph([(MIDDLE_X - 150, MIDDLE_Y + 100), (MIDDLE_X + 150, MIDDLE_Y + 100),
                           (MIDDLE_X, MIDDLE_Y - 140)]),
    # black right-pointing small triangle (disclosure-closed)
    0x25B8: lambda: glyph([(MIDDLE_X - 100, MIDDLE_Y - 150), (MIDDLE_X - 100, MIDDLE_Y + 150),
                           (MIDDLE_X + 140, MIDDLE_Y)]),
}


def build(path):
    codepoints = sorted(GLYPHS)
    names = [".notdef"] + ["uni%04X" % cp for cp in codepoints]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({cp: "uni%04X" % cp for cp in codepoints})
    glyphs = {".notdef": glyph(square_points(200, True), square_points(150, False))}
    for cp in codepoints:
        glyphs["uni%04X" % cp] = GLYPHS[cp]()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (ADVANCE, 0) for name in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({"familyName": "Bullet", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, usWeightClass=400,
                sxHeight=X_HEIGHT, sCapHeight=CAP_HEIGHT, fsSelection=0x40)
    fb.setupPost()
    head = fb.font["head"]
    head.created = FIXED_DATE
    head.modified = FIXED_DATE
    fb.font.recalcTimestamp = False
    fb.save(path)


def main():
    font_path, include_path = sys.argv[1], sys.argv[2]
    build(font_path)
    with open(font_path, "rb") as f:
        data = f.read()
    with open(include_path, "w") as f:
        for i in range(0, len(data), 16):
            f.write("".join("0x%02x," % b for b in data[i:i + 16]) + "\n")


if __name__ == "__main__":
    main()
