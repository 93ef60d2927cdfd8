"""Tone on gray and colour: against ImageMagick (brightness-contrast, gamma) and against
numpy from the definitions (normalize, sharpen, dot gain)."""
import subprocess

import numpy as np
import pytest
from PIL import Image

from conftest import photo


def magick(picture, tmp_path, *options):
    src, dst = tmp_path / "magick-in.pnm", tmp_path / "magick-out.pnm"
    Image.fromarray(picture).save(src)
    subprocess.run(["convert", str(src), *options, str(dst)], check=True)
    with Image.open(dst) as im:
        return np.asarray(im).copy()


@pytest.mark.parametrize("channels", [1, 3])
@pytest.mark.parametrize("ours, theirs", [
    (["--brightness=15", "--contrast=25"], ["-brightness-contrast", "15x25"]),
    (["--brightness=-40"], ["-brightness-contrast", "-40x0"]),
    (["--contrast=-60"], ["-brightness-contrast", "0x-60"]),
    (["--contrast=90"], ["-brightness-contrast", "0x90"]),
    (["--gamma=1.8"], ["-gamma", "1.8"]),
    (["--gamma=0.45"], ["-gamma", "0.45"]),
])
def test_curves_are_imagemagicks(probe, tmp_path, channels, ours, theirs):
    pic = photo(97, 61, channels)
    a = probe(pic, tmp_path, *ours).astype(int)
    b = magick(pic, tmp_path, *theirs).astype(int)
    assert np.abs(a - b).max() <= 1


def test_normalize_stretches_the_half_percent_points(probe, tmp_path):
    rng = np.random.default_rng(5)
    pic = np.clip(rng.normal(120, 20, (80, 90, 3)), 0, 255).astype(np.uint8)
    pic[0, :10] = 0, 0, 0      # outliers below the 0.5 % point
    pic[1, :10] = 255, 255, 255
    out = probe(pic, tmp_path, "--normalize").astype(int)
    flat = np.sort(pic.ravel())
    need = -(-flat.size // 200)
    lo, hi = int(flat[need - 1]), int(flat[-need])
    expect = np.clip(np.floor(255.0 * (pic.astype(float) - lo) / (hi - lo) + 0.5), 0, 255)
    assert np.array_equal(out, expect)
    # a 0.5 % point each way: about that much of the picture is clipped at each end
    assert 0.004 < (out == 0).mean() < 0.02 and 0.004 < (out == 255).mean() < 0.02


@pytest.mark.parametrize("amount", [1.0, 2.5])
def test_sharpen_is_an_unsharp_mask(probe, tmp_path, amount):
    pic = photo(70, 50, 3)
    out = probe(pic, tmp_path, f"--sharpen={amount}", "--bands=3").astype(int)
    taps = np.exp(-np.arange(-3, 4) ** 2 / 2.0)
    taps /= taps.sum()
    padded = np.pad(pic.astype(float), ((3, 3), (3, 3), (0, 0)), mode="edge")
    horizontal = sum(taps[i] * padded[:, i:i + pic.shape[1]] for i in range(7))
    blur = sum(taps[i] * horizontal[i:i + pic.shape[0]] for i in range(7))
    expect = np.clip(np.floor(pic + amount * (pic - blur) + 0.5), 0, 255)
    assert np.abs(out - expect).max() <= 1


def test_dot_gain_prints_back_as_asked(probe, tmp_path):
    ramp = np.tile(np.arange(256, dtype=np.uint8), (2, 1))
    out = probe(ramp, tmp_path, "--dot-gain=18")[0].astype(float)
    sent = 1 - out / 255
    printed = sent + 4 * 0.18 * sent * (1 - sent)
    assert np.abs(printed - (1 - np.arange(256) / 255)).max() <= (1 + 4 * 0.18) * 0.5 / 255 + 1e-9
    assert out[0] == 0 and out[255] == 255 and out[128] > 150


def test_tone_comes_after_the_fit(probe, tmp_path):
    # normalize counts the fitted picture, padding included: black padding keeps 100 off black
    pic = np.full((40, 40), 100, np.uint8)
    pic[:, 20:] = 150
    out = probe(pic, tmp_path, "--resize=80x40", "--pad=black", "--normalize", "--filter=nearest")
    assert out[:, :20].max() == 0 and out[:, 40:60].min() == 255
    assert np.all(out[:, 20:40] == 170)  # 100 x 255 / 150
