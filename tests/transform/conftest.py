"""The picture stages through transform_probe and through the tool, against Pillow,
ImageMagick and libtiff's tools.

Run by CTest (test transform_vs_peers) as
    /usr/bin/python3 -m pytest tests/transform --probe=build/tests/transform_probe --tool=build/bmpdither
"""
import subprocess

import numpy as np
import pytest
from PIL import Image


def pytest_addoption(parser):
    parser.addoption("--probe", required=True, help="the transform_probe program")
    parser.addoption("--tool", required=True, help="the bmpdither tool")


@pytest.fixture(scope="session")
def probe(request):
    path = request.config.getoption("--probe")

    def run(picture, tmp_path, *options, name="in"):
        """The probe on a uint8 array (H, W) or (H, W, 3); returns the output array."""
        src = tmp_path / f"{name}.pnm"
        dst = tmp_path / f"{name}-out.pnm"
        Image.fromarray(picture).save(src)
        subprocess.run([path, str(src), str(dst), *options], check=True)
        with Image.open(dst) as im:
            return np.asarray(im).copy()

    def plan(picture_size, tmp_path, *options):
        w, h = picture_size
        src = tmp_path / "plan.pgm"
        Image.new("L", (w, h)).save(src)
        out = subprocess.run([path, str(src), str(tmp_path / "plan-out.pgm"), "--plan", *options],
                             check=True, capture_output=True, text=True).stdout.split()
        return {out[i]: [float(v) for v in out[i + 1:i + 1 + n]]
                for i, n in ((0, 4), (5, 2), (8, 2), (11, 2), (14, 2), (17, 1))}

    run.plan = plan
    return run


@pytest.fixture(scope="session")
def tool(request):
    path = request.config.getoption("--tool")

    def run(*arguments, check=True):
        r = subprocess.run([path, *map(str, arguments)], capture_output=True)
        if check:
            assert r.returncode == 0, r.stderr.decode()
        return r

    return run


def to_linear(v):
    v = np.asarray(v, np.float64) / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def to_srgb(lin):
    lin = np.clip(lin, 0.0, 1.0)
    v = np.where(lin <= 0.0031308, lin * 12.92, 1.055 * lin ** (1 / 2.4) - 0.055)
    return np.clip(np.floor(v * 255.0 + 0.5), 0, 255).astype(np.uint8)


def in_linear_light(picture, operation):
    """Pillow's `operation` (an Image -> Image function) on each channel of `picture` decoded
    to linear light in float (mode "F"), coded back to 8-bit sRGB."""
    planes = picture[..., None] if picture.ndim == 2 else picture
    lut = to_linear(np.arange(256)).astype(np.float32)
    out = [np.asarray(operation(Image.fromarray(lut[planes[..., k]], "F")), np.float64) for k in range(planes.shape[2])]
    result = to_srgb(np.stack(out, axis=2))
    return result[..., 0] if picture.ndim == 2 else result


def photo(w, h, channels=3, seed=1):
    """A smooth photo-like picture with some grain and a few sharp edges."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    base = []
    for k in range(channels):
        f = 0.5 + 0.3 * np.sin(x / (w / (3 + k)) + y / (h / 2.5)) + 0.15 * np.cos((x + 2 * y) / (13 + 5 * k))
        f += 0.25 * ((x // (w / 5) + y // (h / 4)) % 2 - 0.5)
        base.append(f)
    img = np.stack(base, axis=2) + rng.normal(0, 0.02, (h, w, channels))
    img = np.clip(np.floor(img * 255 + 0.5), 0, 255).astype(np.uint8)
    return img[..., 0] if channels == 1 else img
