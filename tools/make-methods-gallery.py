#!/usr/bin/python3
"""Remakes docs/methods.png from real outputs of the tool: the bundled sample chart and a
photo-like picture (made by bmpgen) through every halftoning method with the tool's default
gray rule (linear light), and the gray rules side by side: the module's behaviour (--module:
its method and the mean rule) and Floyd-Steinberg under the mean rule beside its default, each
tile labelled.
Usage: tools/make-methods-gallery.py [BUILD_DIR]   (default ./build)"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
TOOL = os.path.join(BUILD, "bmpdither")
COLUMNS = 6
LABEL = 14


def tile(picture, label):
    out = Image.new("L", (picture.width, picture.height + LABEL), 255)
    out.paste(picture.convert("L"), (0, LABEL))
    ImageDraw.Draw(out).text((2, 1), label, fill=0)
    return out


def main():
    methods = [line.split()[0] for line in
               subprocess.run([TOOL, "--list-methods"], capture_output=True, text=True, check=True).stdout.splitlines()]
    with tempfile.TemporaryDirectory() as tmp:
        photo = os.path.join(tmp, "photo.bmp")
        subprocess.run([os.path.join(BUILD, "bmpgen"), "photo", "256", "192", photo], check=True)
        rows = []
        for name, src in (("chart", os.path.join(ROOT, "samples", "chart.bmp")), ("photo", photo)):
            tiles = [tile(Image.open(src), f"{name}: original")]
            runs = [(["--module"], "--module")] + [(["-m", m], m) for m in methods if m != "module"]
            runs.append((["-m", "floyd-steinberg", "-g", "mean"], "floyd-steinberg -g mean"))
            for i, (args, label) in enumerate(runs):
                out = os.path.join(tmp, f"{name}-{i}.png")
                subprocess.run([TOOL, *args, "-d", "1", src, out], check=True)
                tiles.append(tile(Image.open(out), label))
            rows.append(tiles)
        w, h = rows[0][0].size
        per_picture = -(-len(rows[0]) // COLUMNS)
        sheet = Image.new("L", (COLUMNS * (w + 4), len(rows) * per_picture * (h + 4)), 255)
        for p, tiles in enumerate(rows):
            for i, t in enumerate(tiles):
                r, c = p * per_picture + i // COLUMNS, i % COLUMNS
                sheet.paste(t, (c * (w + 4), r * (h + 4)))
        sheet.save(os.path.join(ROOT, "docs", "methods.png"), optimize=True)
    print("wrote docs/methods.png")


if __name__ == "__main__":
    main()
