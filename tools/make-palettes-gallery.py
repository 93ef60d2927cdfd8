#!/usr/bin/python3
"""Remakes docs/palettes.png from real outputs of the tool: a photograph through the gray4,
gray16, bwr, acep7 and spectra6 palettes with the tool's defaults (Floyd-Steinberg, linear
light), each beside its 2x crop of a detail. Where a palette carries measured colours the
output is shown as the panel shows it: each index in its measured colour.

The photograph is scikit-image's "chelsea" (Stefan van der Walt, CC0), from Debian's
python3-skimage, which this script needs along with Pillow.
Usage: tools/make-palettes-gallery.py [BUILD_DIR]   (default ./build)"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw
import skimage.data

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
TOOL = os.path.join(BUILD, "bmpdither")
PALETTES = ["gray4", "gray16", "bwr", "acep7", "spectra6"]
CROP = (150, 60, 270, 150)  # an eye and the fur around it, in the photo's pixels
LABEL = 14


def measured_colours():
    """{preset: [(r, g, b) as the device shows each index]} from --list-colors."""
    lines = subprocess.run([TOOL, "--list-colors"], capture_output=True, text=True, check=True).stdout.splitlines()
    found = {}
    for name, colours in zip(lines[0::2], lines[1::2]):
        shown = [item.split("=")[0] for item in colours.split()[0].split(",")]
        found[name.split()[0]] = [tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)) for c in shown]
    return found


def labelled(picture, label):
    out = Image.new("RGB", (picture.width, picture.height + LABEL), "white")
    out.paste(picture.convert("RGB"), (0, LABEL))
    ImageDraw.Draw(out).text((2, 1), label, fill="black")
    return out


def pair(picture, label):
    """The picture and its 2x crop, side by side, under one label."""
    crop = picture.crop(CROP)
    crop = crop.resize((crop.width * 2, crop.height * 2), Image.NEAREST)
    both = Image.new("RGB", (picture.width + 4 + crop.width, max(picture.height, crop.height)), "white")
    both.paste(picture.convert("RGB"), (0, 0))
    both.paste(crop.convert("RGB"), (picture.width + 4, 0))
    return labelled(both, label)


def main():
    shown = measured_colours()
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "chelsea.png")
        Image.fromarray(skimage.data.chelsea()).save(src)
        tiles = [pair(Image.open(src), "original (scikit-image's chelsea, CC0)")]
        for name in PALETTES:
            out = os.path.join(tmp, f"{name}.png")
            subprocess.run([TOOL, "-c", name, src, out], check=True)
            im = Image.open(out)
            if im.mode == "P":  # indexed: each index as the panel shows it
                im.putpalette([v for c in shown[name] for v in c])
            tiles.append(pair(im, f"-c {name}" + (" (as the panel shows it)" if name in ("acep7", "spectra6") else "")))
        w, h = tiles[0].size
        sheet = Image.new("RGB", (2 * (w + 8), -(-len(tiles) // 2) * (h + 8)), "white")
        for i, t in enumerate(tiles):
            sheet.paste(t, ((i % 2) * (w + 8), (i // 2) * (h + 8)))
        sheet.save(os.path.join(ROOT, "docs", "palettes.png"), optimize=True)
    print("wrote docs/palettes.png")


if __name__ == "__main__":
    main()
