"""--gravity attention, the default where a cover fit cuts: the window that keeps a portrait's
off-centre subject, against libvips's attention crop (`vips smartcrop --interesting attention`)
on the same picture. The tool's window is found by matching its output against Pillow's crops
of every offset, resized in linear light (256 levels: the resized gray itself)."""
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

from conftest import in_linear_light

LANCZOS = Image.Resampling.LANCZOS


def portrait(subject_y):
    """300 x 600: a smooth background and a detailed, warm disc centred at (100, subject_y)."""
    rng = np.random.default_rng(2)
    y, x = np.mgrid[0:600, 0:300]
    img = np.zeros((600, 300, 3)) + np.array([120, 130, 140]) + (y / 600 * 30)[..., None]
    disc = (x - 100) ** 2 + (y - subject_y) ** 2 < 60 ** 2
    img[disc] = np.array([200, 140, 110]) * 0.6 + rng.integers(0, 255, (600, 300, 1))[disc] * 0.4
    return img.clip(0, 255).astype(np.uint8)


def window_top(ours, picture):
    """The offset of the 300 x 150 window whose resize matches the tool's output best."""
    gray = np.asarray(Image.fromarray(picture).convert("L"))
    def error(top):
        theirs = in_linear_light(gray[top:top + 150], lambda im: im.resize((400, 200), LANCZOS))
        return np.mean(np.abs(theirs.astype(int) - ours))
    errors = {top: error(top) for top in range(0, 451, 5)}
    return min(errors, key=errors.get), errors


@pytest.mark.skipif(shutil.which("vips") is None, reason="libvips-tools is not installed")
@pytest.mark.parametrize("subject_y", [130, 470])
@pytest.mark.parametrize("gravity", [["--gravity", "attention"], []], ids=["asked", "default"])
def test_attention_keeps_the_subject_as_libvips_does(tool, tmp_path, subject_y, gravity):
    picture = portrait(subject_y)
    src, out = tmp_path / "in.png", tmp_path / "out.png"
    Image.fromarray(picture).save(src)
    tool("--resize", "400x200", "--fit", "cover", *gravity, "-l", "256", "-m", "threshold", "-g", "rec601", src, out)
    ours = np.asarray(Image.open(out).convert("L"))
    vips = subprocess.run(["vips", "smartcrop", str(src), str(tmp_path / "vips.png"), "300", "150", "--interesting",
                           "attention", "--attention-y"], capture_output=True, text=True, check=True)
    vips_top = min(450, max(0, int(vips.stdout.split()[-1]) - 75))
    top, errors = window_top(ours, picture)
    assert abs(top - vips_top) <= 25, (top, vips_top)
    assert subject_y - 60 < top + 75 < subject_y + 60  # the disc's middle is in the window
    assert errors[top] < 0.8 * errors[225]  # the centre's window misses it


def test_center_stays_asked_for(tool, tmp_path):
    src, out = tmp_path / "in.png", tmp_path / "out.png"
    Image.fromarray(portrait(130)).save(src)
    tool("--resize", "400x200", "--fit", "cover", "--gravity", "center", "-l", "256", "-m", "threshold", "-g", "rec601", src, out)
    assert window_top(np.asarray(Image.open(out).convert("L")), portrait(130))[0] == 225
