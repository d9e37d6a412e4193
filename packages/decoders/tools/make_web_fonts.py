"""Writes a subset of FONT as PREFIX.ttf, then the same tables as PREFIX.woff and PREFIX.woff2,
so the three files differ only in their packaging."""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

source, prefix = sys.argv[1], sys.argv[2]
font = TTFont(source, recalcTimestamp=False)
options = subset.Options()
options.layout_features = ["*"]
subsetter = subset.Subsetter(options)
subsetter.populate(text="Korvane World 0123456789")
subsetter.subset(font)
font.save(prefix + ".ttf", reorderTables=False)

for flavor in ("woff", "woff2"):
    packed = TTFont(prefix + ".ttf", recalcTimestamp=False)
    packed.flavor = flavor
    packed.save(prefix + "." + flavor, reorderTables=False)
