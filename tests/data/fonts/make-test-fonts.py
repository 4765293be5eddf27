#!/usr/bin/python3
"""Makes the font tests' small fonts in the folder given.

    make-test-fonts.py FOLDER

QuorTestVariable.ttf: a variable font with wght (100-900) and wdth (75-100)
axes whose "l" widens with the weight; named instances Regular and Bold.
QTS-1-Italic, QTS-2-Condensed, QTS-3-Regular, QTS-4-Bold: one family,
"Quor Test Sans", whose faces differ only in style, width and weight (the
file names give fontconfig's listing order, the italic and condensed faces
first). The italic face's hhea ascender and descender are 0, so its
metrics come from OS/2 (900 and 300 units).
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.TupleVariation import TupleVariation

UPEM = 1000


def rect(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def glyphs():
    out = {}
    pen = TTGlyphPen(None)
    rect(pen, 50, 0, 450, 700)
    rect(pen, 100, 50, 400, 650)
    out[".notdef"] = pen.glyph()
    out["space"] = TTGlyphPen(None).glyph()
    pen = TTGlyphPen(None)
    rect(pen, 100, 0, 200, 700)
    out["l"] = pen.glyph()
    return out


def build(path, family, style, weight, width_class=5, italic=False, variable=False, typo_family=None, hhea=(800, -200)):
    fb = FontBuilder(UPEM, isTTF=True)
    order = [".notdef", "space", "l"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x6C: "l"})
    fb.setupGlyf(glyphs())
    fb.setupHorizontalMetrics({".notdef": (500, 50), "space": (250, 0), "l": (300, 100)})
    fb.setupHorizontalHeader(ascent=hhea[0], descent=hhea[1])
    ps = (family + "-" + style).replace(" ", "")
    names = {"familyName": family, "styleName": style, "psName": ps, "fullName": family + " " + style}
    if typo_family:
        names["typographicFamily"] = typo_family
        names["typographicSubfamily"] = style
    fb.setupNameTable(names)
    fs_selection = 0x01 if italic else 0x40
    fb.setupOS2(usWeightClass=weight, usWidthClass=width_class, fsSelection=fs_selection,
                sTypoAscender=800, sTypoDescender=-200, usWinAscent=900, usWinDescent=300)
    fb.setupPost()
    fb.font["head"].macStyle = (2 if italic else 0) | (1 if weight >= 700 else 0)
    if variable:
        fb.setupFvar(
            axes=[("wght", 100, 400, 900, "Weight"), ("wdth", 75, 100, 100, "Width")],
            instances=[{"location": {"wght": 400, "wdth": 100}, "stylename": "Regular"},
                       {"location": {"wght": 700, "wdth": 100}, "stylename": "Bold"}])
        # At wght 900 the stem's right edge and the advance move 100 units.
        wide = TupleVariation({"wght": (0, 1.0, 1.0)},
                              [(0, 0), (0, 0), (100, 0), (100, 0), (0, 0), (100, 0), (0, 0), (0, 0)])
        fb.setupGvar({"l": [wide]})
    fb.save(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    build(os.path.join(folder, "QuorTestVariable.ttf"), "Quor Test Variable", "Regular", 400, variable=True)
    build(os.path.join(folder, "QTS-1-Italic.ttf"), "Quor Test Sans", "Italic", 400, italic=True, hhea=(0, 0))
    build(os.path.join(folder, "QTS-2-Condensed.ttf"), "Quor Test Sans Condensed", "Condensed", 400,
          width_class=3, typo_family="Quor Test Sans")
    build(os.path.join(folder, "QTS-3-Regular.ttf"), "Quor Test Sans", "Regular", 400)
    build(os.path.join(folder, "QTS-4-Bold.ttf"), "Quor Test Sans", "Bold", 700)


if __name__ == "__main__":
    main()
