"""The README's recipes work against the tool: each `bmpdither` line of the code block under
"## Recipes" is run on small pictures Pillow makes, and its output is read back by Pillow (or
checked for its format's first bytes) at the size the device or the options give.

Usage: readme_recipes_test.py BMPDITHER SOURCE_DIR"""
import os
import shlex
import subprocess
import sys
import tempfile

from PIL import Image


def recipe_lines(path):
    lines = open(path, encoding="utf-8").read().splitlines()
    start = lines.index("## Recipes")
    block = next(i for i in range(start, len(lines)) if lines[i].startswith("```"))
    end = next(i for i in range(block + 1, len(lines)) if lines[i].startswith("```"))
    return [l for l in lines[block + 1:end] if l.startswith("bmpdither ")]


def picture(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([(x * 255 // w, y * 255 // h, (x + y) * 255 // (w + h))
                for y in range(h) for x in range(w)])
    return im


def make_inputs(folder):
    """Every input a recipe names, as pictures of the kinds their names say."""
    for name, size in {"photo.jpg": (320, 240), "scan.jpg": (300, 400), "label.png": (200, 100),
                       "sign.png": (296, 128), "photos/a.jpg": (320, 240),
                       "photos/sub/b.png": (160, 120)}.items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)) or folder, exist_ok=True)
        picture(*size).save(os.path.join(folder, name))
    os.makedirs(os.path.join(folder, "out"))


# what each recipe's output must be: (size, 1-bit) for pictures, first bytes for the others
EXPECTED = {"receipt.bin": b"\x1b@\x1dv0", "sign.h": b"/*",
            "label-62.png": ((696, 348), "1"), "panel.bmp": ((800, 480), "1"),
            "panel.png": ((800, 480), "P"), "engrave.png": ((1200, 900), "1"),
            "page.tif": ((1728, 2304), "1"),
            "out/a.png": ((800, 480), "1"), "out/sub/b.png": ((800, 480), "1")}


def main():
    tool, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    lines = recipe_lines(os.path.join(source, "README.md"))
    assert len(lines) >= 6, lines
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        make_inputs(folder)
        for line in lines:
            run = subprocess.run([tool] + shlex.split(line)[1:], cwd=folder, capture_output=True,
                                 text=True)
            if run.returncode != 0:
                failures.append(f"{line}: exit {run.returncode}: {run.stderr.strip()}")
        for name, want in EXPECTED.items():
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                failures.append(f"{name}: not written")
            elif isinstance(want, bytes):
                if not open(path, "rb").read().startswith(want):
                    failures.append(f"{name}: does not start with {want!r}")
            else:
                with Image.open(path) as im:
                    if (im.size, im.mode) != want:
                        failures.append(f"{name}: {im.size} {im.mode}, expected {want}")
    for f in failures:
        print("FAIL:", f)
    print(f"{len(lines)} recipes, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
