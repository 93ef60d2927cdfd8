"""Sizes and crops as lengths (mm, cm, in) through the tool: turned into pixels at --dpi, the
device's resolution or the picture's own, and written at that resolution, so that the output
prints at the lengths asked; read back by ImageMagick's identify. Without a resolution: exit 2."""
import subprocess

import numpy as np
import pytest
from PIL import Image

from conftest import photo


def identify(path):
    out = subprocess.run(["/usr/bin/identify", "-units", "PixelsPerInch", "-format", "%w %h %x", str(path)],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]), int(out[1]), round(float(out[2]))


CASES = [
    # options, the input's dpi (None: none), the output's size and dpi
    (["--resize", "25.4mmx"], 300, (300, 200, 300)),
    (["--resize", "1inx0.5in", "--fit", "fill"], 300, (300, 150, 300)),
    (["--resize", "2.54cmx"], 300, (300, 200, 300)),
    (["--resize", "50mmx", "--dpi", "203"], None, (400, 267, 203)),  # 50 / 25.4 x 203 = 399.6
    (["--resize", "x10mm", "--dpi", "254"], 72, (150, 100, 254)),
    (["--device", "thermal-58mm", "--resize", "25.4mmx"], None, (203, 135, 203)),
    (["--crop", "1inx10mm+0.5in+0mm"], 300, (300, 118, 300)),
    (["--crop", "100x1cm+0+0.1in", "--dpi", "254"], None, (100, 100, 254)),
]


@pytest.mark.parametrize("options, dpi, want", CASES)
def test_lengths_are_pixels_at_the_resolution(tool, tmp_path, options, dpi, want):
    src, out = tmp_path / "in.png", tmp_path / "out.png"
    Image.fromarray(photo(600, 400, channels=1)).save(src, **({"dpi": (dpi, dpi)} if dpi else {}))
    tool(*options, src, out)
    assert identify(out) == want


def test_a_length_without_a_resolution_is_a_usage_error(tool, tmp_path):
    src, out = tmp_path / "in.png", tmp_path / "out.png"
    Image.fromarray(photo(60, 40, channels=1)).save(src)
    r = tool("--resize", "50mmx", src, out, check=False)
    assert r.returncode == 2 and b"needs a resolution" in r.stderr and b"--dpi" in r.stderr and not out.exists()


@pytest.mark.parametrize("value", ["0mmx", "50kmx", "-5mmx", "5.mm.x", "20000mmx", "1.5x"])
def test_bad_lengths_are_refused(tool, tmp_path, value):
    r = tool("--resize", value, tmp_path / "none.png", tmp_path / "out.png", check=False)
    assert r.returncode == 2 and b"--resize=" in r.stderr, r.stderr
