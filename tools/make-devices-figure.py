#!/usr/bin/python3
"""Remakes docs/devices.png from real outputs of the tool: a photo from Debian's python3-skimage
(scikit-image's "chelsea", CC0) as a 58 mm receipt and as a 7.5-inch black-and-white panel,
each at 2x beside the photo. The 4-gray and 7-colour panels join it once the engine makes gray
levels and palettes. Usage: tools/make-devices-figure.py [BUILD_DIR]   (default ./build)"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
TOOL = os.path.join(BUILD, "bmpdither")
PHOTO = "/usr/lib/python3/dist-packages/skimage/data/chelsea.png"  # python3-skimage, CC0
JOBS = [
    ("--device=thermal-58mm: 384 dots, 203 dpi (Floyd-Steinberg, gamma 1.2)",
     ["--device=thermal-58mm", "-m", "floyd-steinberg", "--gamma=1.2"]),
    ("--device=waveshare-7in5: 800 x 480, cover (Atkinson, contrast 15)",
     ["--device=waveshare-7in5", "-m", "atkinson", "--contrast=15"]),
]
LABEL = 16
GAP = 8


def labelled(picture, label):
    out = Image.new("L", (picture.width, picture.height + LABEL), 255)
    out.paste(picture, (0, LABEL))
    ImageDraw.Draw(out).text((2, 2), label, fill=0)
    return out


def main():
    if not os.path.exists(PHOTO):
        sys.exit(f"{PHOTO} is missing: sh tools/setup-debian.sh docs")
    tiles = [labelled(Image.open(PHOTO).convert("L").resize((902, 600), Image.Resampling.NEAREST),
                      "the photo (scikit-image's chelsea, CC0), 2x")]
    with tempfile.TemporaryDirectory() as tmp:
        for label, options in JOBS:
            out = os.path.join(tmp, "out.png")
            subprocess.run([TOOL, *options, PHOTO, out], check=True)
            with Image.open(out) as im:
                tiles.append(labelled(im.convert("L").resize((2 * im.width, 2 * im.height), Image.Resampling.NEAREST),
                                      label + ", 2x"))
    # the photo and the receipt side by side, the panel below them
    top = tiles[:2]
    width = max(sum(t.width for t in top) + GAP, tiles[2].width)
    sheet = Image.new("L", (width, max(t.height for t in top) + GAP + tiles[2].height), 255)
    x = 0
    for t in top:
        sheet.paste(t, (x, 0))
        x += t.width + GAP
    sheet.paste(tiles[2], (0, max(t.height for t in top) + GAP))
    sheet.save(os.path.join(ROOT, "docs", "devices.png"), optimize=True)
    print("wrote docs/devices.png")


if __name__ == "__main__":
    main()
