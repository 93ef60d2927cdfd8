"""Every halftoning method against the numpy references of reference.py, byte for byte, and
the properties that catch a wrong table: white counts per tile, mean brightness, inversion.
Gray pictures go in under the mean rule, which keeps their levels as they are; the module's
method keeps the module's rule, every other ordered method takes the full-range rule."""
import numpy as np
import pytest

import bmpdither
import reference
import reference_palette as full

MEAN = {"gray": "mean"}


def full_range(gray, m):
    return full.full_range_ordered(gray, m, 2) * np.uint8(255)

RNG = np.random.default_rng(11)
NOISE = RNG.integers(0, 256, size=(45, 71), dtype=np.uint8)  # sizes no tile divides
RAMP = np.tile(np.arange(71, dtype=np.int64) * 255 // 70, (45, 1)).astype(np.uint8)


@pytest.fixture(scope="module")
def blue_noise_map():
    return reference.void_and_cluster(64)


@pytest.mark.parametrize("name", sorted(reference.ORDERED) + ["module"])
@pytest.mark.parametrize("picture", ["noise", "ramp"])
def test_ordered_exact(name, picture):
    gray = NOISE if picture == "noise" else RAMP
    if name == "module":
        m, levels = reference.ORDERED["bayer8"]
        want = reference.ordered(gray, m, levels)
    else:
        want = full_range(gray, reference.ORDERED[name][0])
    assert np.array_equal(bmpdither.dither_array(gray, method=name, **MEAN), want)


def test_bluenoise_exact(blue_noise_map):
    gray = RNG.integers(0, 256, size=(130, 150), dtype=np.uint8)  # more than two tiles each way
    assert sorted(blue_noise_map.ravel()) == list(range(4096))
    assert np.array_equal(bmpdither.dither_array(gray, method="bluenoise", **MEAN), full_range(gray, blue_noise_map))


@pytest.mark.parametrize("name", sorted(reference.ORDERED) + ["bluenoise", "module"])
def test_flat_gray_white_count(name, blue_noise_map):
    """A flat gray g whitens round(g T / 255) cells of every T-cell tile, none at 0 and all at
    255; the module's rule whitens the entries below g * levels // 256, never all of them."""
    m, levels = (blue_noise_map, 4096) if name == "bluenoise" else reference.ORDERED["bayer8" if name == "module" else name]
    th, tw = m.T.shape
    for g in (0, 1, 63, 64, 127, 128, 129, 200, 254, 255):
        out = bmpdither.dither_array(np.full((th * 2, tw * 3), g, np.uint8), method=name, **MEAN)
        want = int(np.count_nonzero(m < g * levels // 256)) if name == "module" else (2 * g * m.size + 255) // 510
        tiles = out.reshape(2, th, 3, tw).swapaxes(1, 2)
        assert all(np.count_nonzero(t) == want for row in tiles for t in row), (name, g)
    if name == "module":
        assert want == m.size - 1  # gray 255 keeps one black dot in each tile


@pytest.mark.parametrize("name", sorted(reference.DIFFUSION))
@pytest.mark.parametrize("serpentine", [False, True])
def test_diffusion_exact(name, serpentine):
    gray = NOISE[:23, :37]
    want = reference.diffusion(gray, name, serpentine)
    got = bmpdither.dither_array(gray, method=name, serpentine=serpentine, **MEAN)
    assert np.array_equal(got, want)


@pytest.mark.parametrize("name", sorted(reference.DIFFUSION))
def test_diffusion_many_threads_same_bytes(name):
    gray = RNG.integers(0, 256, size=(400, 300), dtype=np.uint8)
    one = bmpdither.dither_array(gray, method=name, threads=1)
    assert np.array_equal(bmpdither.dither_array(gray, method=name, threads=4), one)


@pytest.mark.parametrize("name", sorted(reference.DIFFUSION))
def test_diffusion_keeps_mean_brightness(name):
    gradient = np.tile(np.arange(256, dtype=np.uint8), (256, 1))
    out = bmpdither.dither_array(gradient, method=name, **MEAN)
    assert abs(out.mean() - gradient.mean()) / 255 <= 0.01


@pytest.mark.parametrize("name", ["bayer8", "cluster6", "bluenoise", "threshold", "floyd-steinberg", "atkinson"])
def test_invert_is_the_complement(name):
    plain = bmpdither.dither_array(NOISE, method=name)
    assert np.array_equal(bmpdither.dither_array(NOISE, method=name, invert=True), 255 - plain)


def test_gray_rules():
    rgb = RNG.integers(0, 256, size=(40, 48, 3), dtype=np.uint8)
    r, g, b = (rgb[..., i].astype(np.float64) for i in range(3))
    m, levels = reference.ORDERED["bayer8"]
    for rule, luma in (("rec601", 0.299 * r + 0.587 * g + 0.114 * b),
                       ("rec709", 0.2126 * r + 0.7152 * g + 0.0722 * b)):
        got = bmpdither.dither_array(rgb, gray=rule, method="module")
        want = reference.ordered(np.clip(np.round(luma), 0, 255).astype(np.uint8), m, levels)
        # rounding of the luma may differ by one level at a threshold: allow a few pixels
        assert np.count_nonzero(got != want) <= rgb.shape[0] * rgb.shape[1] // 100, rule
    # linear light: a flat sRGB gray of 188 is about half as bright as white, so about half
    # of the pixels are white (under the mean rule about 188 / 255 of them)
    out = bmpdither.dither_array(np.full((64, 64, 3), 188, np.uint8), gray="linear", method="module")
    assert abs(np.count_nonzero(out) / out.size - 0.5) < 0.03
