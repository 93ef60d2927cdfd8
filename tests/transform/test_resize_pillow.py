"""Resizing, fitting and padding against Pillow doing the same in linear light."""
import numpy as np
import pytest
from PIL import Image, ImageOps

from conftest import in_linear_light, photo, to_linear

LANCZOS = Image.Resampling.LANCZOS


def compare(ours, theirs, border, inner_tolerance=1, edge_tolerance=4):
    """Same size; within inner_tolerance code values away from `border` pixels of the picture's
    edges, where the libraries' edge rules differ (zimg mirrors the picture, Pillow renormalises
    the filter's remaining taps), and within edge_tolerance there."""
    assert ours.shape == theirs.shape
    d = np.abs(ours.astype(int) - theirs.astype(int))
    inner = d[border:-border, border:-border]
    assert inner.max() <= inner_tolerance, f"inner max {inner.max()}"
    assert d.max() <= edge_tolerance, f"max {d.max()}"


@pytest.mark.parametrize("channels", [1, 3])
@pytest.mark.parametrize("source, target", [((640, 480), (200, 130)), ((300, 200), (317, 411)), ((64, 48), (384, 288))])
def test_fill_matches_pillow_lanczos(probe, tmp_path, channels, source, target):
    pic = photo(*source, channels)
    ours = probe(pic, tmp_path, f"--resize={target[0]}x{target[1]}", "--fit=fill")
    theirs = in_linear_light(pic, lambda im: im.resize(target, LANCZOS))
    # the filter reaches 3 source pixels: that many output pixels, times the enlargement
    border = 3 * max(1, -(-target[0] // source[0]), -(-target[1] // source[1])) + 1
    compare(ours, theirs, border, edge_tolerance=4)


@pytest.mark.parametrize("gravity, centering", [("center", (0.5, 0.5)), ("top-left", (0, 0)), ("bottom-right", (1, 1)),
                                                ("top", (0.5, 0))])
@pytest.mark.parametrize("source, target", [((640, 480), (300, 100)), ((480, 640), (200, 120)), ((403, 301), (160, 160))])
def test_cover_is_imageops_fit(probe, tmp_path, gravity, centering, source, target):
    pic = photo(*source)
    ours = probe(pic, tmp_path, f"--resize={target[0]}x{target[1]}", "--fit=cover", f"--gravity={gravity}")
    theirs = in_linear_light(pic, lambda im: ImageOps.fit(im, target, LANCZOS, centering=centering))
    compare(ours, theirs, 4, edge_tolerance=4)


@pytest.mark.parametrize("gravity, centering", [("center", (0.5, 0.5)), ("left", (0, 0.5)), ("bottom-right", (1, 1))])
@pytest.mark.parametrize("source, target", [((640, 480), (300, 100)), ((480, 640), (201, 120)), ((400, 300), (160, 120))])
@pytest.mark.parametrize("pad", ["white", "#3080c0"])
def test_contain_is_imageops_pad(probe, tmp_path, gravity, centering, source, target, pad):
    pic = photo(*source)
    ours = probe(pic, tmp_path, f"--resize={target[0]}x{target[1]}", f"--gravity={gravity}", f"--pad={pad}")
    rgb = (255, 255, 255) if pad == "white" else (0x30, 0x80, 0xC0)
    planes = []
    for k in range(3):
        colour = float(to_linear(rgb[k]))
        planes.append(in_linear_light(pic[..., k], lambda im: ImageOps.pad(im, target, LANCZOS, colour, centering)))
    theirs = np.stack(planes, axis=2)
    assert ours.shape == theirs.shape
    # where Pillow puts the picture, by ImageOps.pad's own rule; the rest is the colour exactly
    w, h = ImageOps.contain(Image.new("L", source), target).size
    x = round((target[0] - w) * centering[0]) if w != target[0] else 0
    y = round((target[1] - h) * centering[1]) if h != target[1] else 0
    padding = np.ones(ours.shape[:2], bool)
    padding[y:y + h, x:x + w] = False
    assert np.all(ours[padding] == rgb) and np.all(theirs[padding] == rgb)
    compare(ours[y:y + h, x:x + w], theirs[y:y + h, x:x + w], 4, edge_tolerance=4)


@pytest.mark.parametrize("size, box", [("384x", (384, 10 ** 6)), ("x100", (10 ** 6, 100))])
def test_one_side_follows_the_aspect_ratio_as_imageops_contain(probe, tmp_path, size, box):
    pic = photo(1001, 667, 1)
    ours = probe(pic, tmp_path, f"--resize={size}")
    theirs = in_linear_light(pic, lambda im: ImageOps.contain(im, box, LANCZOS))
    compare(ours, theirs, 4, edge_tolerance=4)


def test_crop_comes_before_the_fit(probe, tmp_path):
    pic = photo(640, 480)
    ours = probe(pic, tmp_path, "--crop=300x200+100+50", "--resize=150x150", "--fit=cover")
    theirs = in_linear_light(pic, lambda im: ImageOps.fit(im.crop((100, 50, 400, 250)), (150, 150), LANCZOS))
    compare(ours, theirs, 4, edge_tolerance=4)


def test_box_filter_at_whole_ratios_is_pillows(probe, tmp_path):
    pic = photo(640, 480)
    ours = probe(pic, tmp_path, "--resize=160x120", "--filter=box")
    theirs = in_linear_light(pic, lambda im: im.resize((160, 120), Image.Resampling.BOX))
    compare(ours, theirs, 1, edge_tolerance=1)


@pytest.mark.parametrize("source, target", [((45, 27), (60, 40)), ((90, 70), (40, 28)), ((40, 30), (160, 120))])
def test_nearest_takes_pillows_pixels(probe, tmp_path, source, target):
    # ratios whose sample points never fall on a pixel boundary, where rounding may go either way
    pic = photo(*source)
    ours = probe(pic, tmp_path, f"--resize={target[0]}x{target[1]}", "--fit=fill", "--filter=nearest")
    theirs = np.asarray(Image.fromarray(pic).resize(target, Image.Resampling.NEAREST))
    assert np.array_equal(ours, theirs)


def mitchell(x):
    x = np.abs(x)
    b = c = 1 / 3
    near = ((12 - 9 * b - 6 * c) * x ** 3 + (-18 + 12 * b + 6 * c) * x ** 2 + (6 - 2 * b)) / 6
    far = ((-b - 6 * c) * x ** 3 + (6 * b + 30 * c) * x ** 2 + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6
    return np.where(x < 1, near, np.where(x < 2, far, 0.0))


def weights(n_in, n_out, kernel, reach):
    """The resampling matrix as Pillow builds it: support scaled on reduction, weights at the
    distances of pixel centres, normalised over the taps inside the picture."""
    scale = n_in / n_out
    fs = max(scale, 1.0)
    m = np.zeros((n_out, n_in))
    for o in range(n_out):
        centre = (o + 0.5) * scale
        lo, hi = max(int(centre - reach * fs + 0.5), 0), min(int(centre + reach * fs + 0.5), n_in)
        taps = kernel((np.arange(lo, hi) + 0.5 - centre) / fs)
        m[o, lo:hi] = taps / taps.sum()
    return m


def test_mitchell_matches_its_definition(probe, tmp_path):
    pic = photo(400, 300, 1)
    ours = probe(pic, tmp_path, "--resize=130x170", "--fit=fill", "--filter=mitchell")
    lin = to_linear(pic)
    theirs = weights(300, 170, mitchell, 2) @ lin @ weights(400, 130, mitchell, 2).T
    from conftest import to_srgb
    compare(ours, to_srgb(theirs), 4, edge_tolerance=4)


@pytest.mark.parametrize("options", [["--resize=200x130", "--fit=cover"], ["--resize=97x", "--filter=box"],
                                     ["--resize=300x300", "--filter=mitchell", "--pad=black"], ["--resize=1000x"]])
def test_the_output_does_not_depend_on_the_bands(probe, tmp_path, options):
    pic = photo(640, 480)
    whole = probe(pic, tmp_path, *options)
    for bands in (1, 7, 33):
        assert np.array_equal(probe(pic, tmp_path, *options, f"--bands={bands}"), whole)
