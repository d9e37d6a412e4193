#!/usr/bin/python3
"""Writes the small test fonts beside this script: a layered colour font and a two-face collection.

Run by hand (needs python3-fonttools); the outputs are committed so tests need no Python.
Glyphs of color.ttf (1000 units per em):
  square   plain outline, 0..600 square
  dot      plain outline, 200..400 square
  redsq    colour glyph: layer `square` in palette entry 0 (opaque red), then `dot` in 0xFFFF
  badidx   colour glyph whose only layer names palette entry 7 (past the palette); outline: square
  ring     plain outline: square with the dot cut out (inner contour the other way round)
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables import otTables  # noqa: F401  (registers table classes)
from fontTools.colorLib.builder import buildCOLR, buildCPAL

here = os.path.dirname(os.path.abspath(__file__))


def rect(pen, x0, y0, x1, y1, clockwise=True):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)] if clockwise else [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def glyph(*rects):
    pen = TTGlyphPen(None)
    for r in rects:
        rect(pen, *r)
    return pen.glyph()


names = [".notdef", "square", "dot", "redsq", "badidx", "ring"]
glyphs = {
    ".notdef": glyph(),
    "square": glyph((0, 0, 600, 600)),
    "dot": glyph((200, 200, 400, 400)),
    "redsq": glyph((0, 0, 600, 600)),
    "badidx": glyph((0, 0, 600, 600)),
    "ring": glyph((0, 0, 600, 600), (200, 200, 400, 400, False)),
}

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(names[1:])})
fb.setupGlyf(glyphs)
# Left side bearings equal each outline's xMin, as rasterisers expect.
fb.setupHorizontalMetrics({n: (700, 200 if n == "dot" else 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "NimbraTest", "styleName": "Regular"})
fb.setupOS2()
fb.setupPost()
font = fb.font
font["COLR"] = buildCOLR({"redsq": [("square", 0), ("dot", 0xFFFF)], "badidx": [("square", 7)]}, version=0)
font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 0.5)]])
font.save(os.path.join(here, "color.ttf"))

collection = TTCollection()
collection.fonts = [TTFont(os.path.join(here, "color.ttf")), TTFont(os.path.join(here, "color.ttf"))]
collection.save(os.path.join(here, "collection.ttc"))
