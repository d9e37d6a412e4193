#!/usr/bin/env python3
"""Writes the square test font: every glyph, space included, advances one em and every visible
glyph is a full em square from the descender to the ascender (ascent 0.8 em, descent 0.2 em, no
line gap), so widths and line boxes in tests are whole multiples of the font size.

Usage: make_square_font.py OUTPUT.ttf FAMILY [WEIGHT]
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPEM = 1000
ASCENT = 800
DESCENT = 200

# Basic Latin, Latin-1 letters, Hebrew letters (for bidi tests) and a few CJK ideographs.
# U+2192 (rightwards arrow) is left out on purpose: fallback tests use it.
RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x5D0, 0x5EA), (0x6C34, 0x6C34), (0x4E00, 0x4E0F)]
BLANKS = {0x20, 0xA0}


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((0, -DESCENT))
    pen.lineTo((0, ASCENT))
    pen.lineTo((UPEM, ASCENT))
    pen.lineTo((UPEM, -DESCENT))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def main():
    out, family = sys.argv[1], sys.argv[2]
    weight = int(sys.argv[3]) if len(sys.argv) > 3 else 400
    codepoints = [cp for lo, hi in RANGES for cp in range(lo, hi + 1)]
    names = [".notdef"] + ["u%04X" % cp for cp in codepoints]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({cp: "u%04X" % cp for cp in codepoints})
    glyphs = {".notdef": square()}
    for cp in codepoints:
        glyphs["u%04X" % cp] = empty() if cp in BLANKS else square()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (UPEM, 0) for name in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    style = "Regular" if weight == 400 else "W%d" % weight
    fb.setupNameTable({"familyName": family, "styleName": style})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, usWeightClass=weight,
                sxHeight=ASCENT, sCapHeight=ASCENT, fsSelection=0x40 if weight == 400 else 0,
                yStrikeoutPosition=300, yStrikeoutSize=50)
    fb.setupPost(underlinePosition=-100, underlineThickness=50)
    fb.save(out)


if __name__ == "__main__":
    main()
