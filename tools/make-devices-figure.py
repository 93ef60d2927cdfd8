#!/usr/bin/python3
"""Remakes docs/devices.png from real outputs of the tool: a photo from Debian's python3-skimage
(scikit-image's "chelsea", CC0) as a 58 mm receipt at 2x beside the photo, and below them one
device of each other kind of --list-devices (a label, a black-and-white, a 4-gray and a
6-colour panel, and a 7-colour board), each whole and its middle at 2x, in the colours the
panel shows (the tool's --preview: its measured inks).
Usage: tools/make-devices-figure.py [BUILD_DIR]   (default ./build)"""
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
]
PANELS = [
    ("--device=brother-62x29: a 62 x 29 mm label, 696 x 271 at 300 dpi, contain (Atkinson)",
     ["--device=brother-62x29", "-m", "atkinson"]),
    # Atkinson passes on three quarters of the error: on luma rather than linear light, so that
    # the shadows it loses are not the larger part of the picture
    ("--device=waveshare-7in5: 800 x 480, cover (Atkinson on rec709 luma, contrast 15)",
     ["--device=waveshare-7in5", "-m", "atkinson", "-g", "rec709", "--contrast=15"]),
    ("--device=waveshare-7in5-gray4: 800 x 480, 4 grays (Floyd-Steinberg)",
     ["--device=waveshare-7in5-gray4", "-m", "floyd-steinberg"]),
    ("--device=waveshare-7in3-spectra6: 800 x 480, 6 colours (Floyd-Steinberg)",
     ["--device=waveshare-7in3-spectra6", "-m", "floyd-steinberg"]),
    ("--device=inky-impression-5in7: a board, 600 x 448, 7 colours (Floyd-Steinberg)",
     ["--device=inky-impression-5in7", "-m", "floyd-steinberg"]),
]
LABEL = 16
GAP = 8


def labelled(picture, label):
    out = Image.new("RGB", (picture.width, picture.height + LABEL), (255, 255, 255))
    out.paste(picture.convert("RGB"), (0, LABEL))
    ImageDraw.Draw(out).text((2, 2), label, fill=(0, 0, 0))
    return out


def panel_row(picture, label):
    """The whole panel and its middle quarter at 2x, side by side."""
    w, h = picture.size
    middle = picture.crop((w // 4, h // 4, w // 4 + w // 2, h // 4 + h // 2)).resize((w, h), Image.Resampling.NEAREST)
    row = Image.new("RGB", (2 * w + GAP, h + LABEL), (255, 255, 255))
    row.paste(labelled(picture, label), (0, 0))
    row.paste(labelled(middle, "its middle, 2x"), (w + GAP, 0))
    return row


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
        rows = []
        for label, options in PANELS:
            # the colours the panel shows (its measured inks), not the indices' nominal ones
            out, shown = os.path.join(tmp, "out.png"), os.path.join(tmp, "shown.png")
            subprocess.run([TOOL, *options, "--preview", shown, PHOTO, out], check=True)
            with Image.open(shown) as im:
                rows.append(panel_row(im.convert("RGB"), label))
    # the photo and the receipt side by side, the other devices below them
    top = tiles[:2]
    below = rows
    width = max(sum(t.width for t in top) + GAP, *(t.width for t in below))
    height = max(t.height for t in top) + sum(GAP + t.height for t in below)
    sheet = Image.new("RGB", (width, height), (255, 255, 255))
    x = 0
    for t in top:
        sheet.paste(t, (x, 0))
        x += t.width + GAP
    y = max(t.height for t in top)
    for t in below:
        sheet.paste(t, (0, y + GAP))
        y += GAP + t.height
    sheet.save(os.path.join(ROOT, "docs", "devices.png"), optimize=True)
    print("wrote docs/devices.png")


if __name__ == "__main__":
    main()
