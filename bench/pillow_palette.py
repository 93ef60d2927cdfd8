"""A palette's Floyd-Steinberg with Pillow, as a user would write it:
pillow_palette.py IN OUT #rrggbb,#rrggbb,...  (quantize to exactly those colours)"""
import sys

from PIL import Image

colours = [int(c.lstrip("#"), 16) for c in sys.argv[3].split(",")]
palette = Image.new("P", (1, 1))
flat = [v for c in colours for v in (c >> 16, c >> 8 & 255, c & 255)]
# the remaining entries repeat the first colour, so that no other colour can be chosen
palette.putpalette(flat + flat[:3] * (256 - len(colours)))
with Image.open(sys.argv[1]) as im:
    im.convert("RGB").quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).save(sys.argv[2])
