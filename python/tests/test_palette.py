"""Gray levels and palettes through the package, against the numpy references of
reference_palette.py written from the definitions: levels by every kind of method (and in
linear light), the full-range ordered rule, colour diffusion and the pattern dither in each
match space, measured colours, strength, (indices, palette) and RGB arrays, images, and the
packed, two-plane and C header forms of files."""
import io
import re

import numpy as np
import PIL.Image
import pytest

import bmpdither
import reference
import reference_palette as ref

RNG = np.random.default_rng(19)
GRAY = RNG.integers(0, 256, size=(23, 37), dtype=np.uint8)
MEAN = {"gray": "mean"}  # gray pictures' levels as they are


def photo(w, h):
    y, x = np.mgrid[0:h, 0:w]
    base = np.stack([x * 255 // (w - 1), y * 255 // (h - 1), (x + 2 * y) * 255 // (w + 2 * h)], axis=2)
    return np.clip(base + RNG.integers(-30, 31, (h, w, 3)), 0, 255).astype(np.uint8)


RGB = photo(29, 19)


def steps(strength):
    """The engine's strength in 1/65536: the options' strength is taken in 1024ths."""
    return int(strength * 1024 + 0.5) * 64


def gray_diffusion(gray, name, values, strength=ref.FULL):
    """Level numbers: with e the whole errors x weight handed to a pixel, v = gray + floor(e S / D +
    1/2) clamped, D = divisor x 65536 and S the strength in 1/65536; the level whose value (where
    it lies in the rows) is nearest, the upper of two as near; the whole error, gray + floor(e /
    divisor + 1/2) (clamped to 255 / strength past 0..255) minus the value, to each tap inside the
    picture; with more than two
    levels gray 0 and 255 take no error."""
    divisor, taps = ref.taps(name)
    d = divisor * ref.FULL
    h, w = gray.shape
    err = np.zeros((h, w), dtype=np.int64)
    out = np.zeros((h, w), dtype=np.uint8)
    values = np.asarray(values, dtype=np.int64)
    pure = len(values) > 2  # with more than two levels, gray 0 and 255 take no error
    # below full strength the whole value reaches 255 / strength past black and white
    reach = 0 if strength in (0, ref.FULL) else min(16384, -(-255 * ref.FULL // strength))
    for y in range(h):
        for x in range(w):
            e = 0 if pure and gray[y, x] in (0, 255) else int(err[y, x])
            v = min(255, max(0, int(gray[y, x]) + (2 * e * strength + d) // (2 * d)))
            full = min(255 + reach, max(-reach, int(gray[y, x]) + (2 * e + divisor) // (2 * divisor)))
            k = int(len(values) - 1 - np.argmin(np.abs(values - v)[::-1]))  # the upper of equals
            out[y, x] = k
            for dx, dy, weight in taps:
                if 0 <= x + dx < w and y + dy < h:
                    err[y + dy, x + dx] += (full - int(values[k])) * weight
    return out


def linear_table():
    """What the linear rule makes of a gray level: its light, in 255ths, rounded."""
    return ((ref.LINEAR16 * 255 + 32767) // 65535).astype(np.int64)


@pytest.mark.parametrize("name", ["bayer2", "bayer8", "cluster6", "threshold"])
@pytest.mark.parametrize("levels", [3, 4, 16])
@pytest.mark.parametrize("strength", [1.0, 0.6, 0.0])
def test_levels_by_the_full_range_ordered_rule(name, levels, strength):
    m = reference.ORDERED[name][0]
    want = ref.level_grays(levels)[ref.full_range_ordered(GRAY, m, levels, steps(strength))]
    got = bmpdither.dither_array(GRAY, method=name, levels=levels, strength=strength, **MEAN)
    assert np.array_equal(got, want)


@pytest.mark.parametrize("name", ["floyd-steinberg", "atkinson", "jarvis"])
@pytest.mark.parametrize("levels,strength", [(4, 1.0), (16, 1.0), (3, 0.75)])
def test_levels_by_error_diffusion_to_the_nearest(name, levels, strength):
    want = ref.level_grays(levels)[gray_diffusion(GRAY, name, ref.level_grays(levels), steps(strength))]
    assert np.array_equal(bmpdither.dither_array(GRAY, method=name, levels=levels, strength=strength, **MEAN), want)


def test_levels_in_linear_light_lie_where_their_light_is():
    """Under the linear rule the rows hold light, and each sRGB level lies at its own light: a
    gray that is a level stays that level alone, and the diffusion's error is light."""
    light = linear_table()
    values = light[ref.level_grays(4)]
    plane = light[GRAY].astype(np.uint8)
    want = ref.level_grays(4)[gray_diffusion(plane, "floyd-steinberg", values)]
    assert np.array_equal(bmpdither.dither_array(GRAY, levels=4, gray="linear"), want)
    for method in ("bayer8", "floyd-steinberg"):
        for level in ref.level_grays(4):
            flat = np.full((16, 16), level, np.uint8)
            assert set(np.unique(bmpdither.dither_array(flat, method=method, levels=4, gray="linear"))) == {level}


@pytest.mark.parametrize("method", ["floyd-steinberg", "atkinson"])
@pytest.mark.parametrize("space", ["oklab", "linear", "srgb"])
def test_colour_diffusion_in_each_space(method, space):
    palette = ref.preset("acep7")
    indices, colours = bmpdither.dither_array(RGB, colors="acep7", method=method, match=space, gamut="clip")
    assert np.array_equal(colours, palette[0])
    want = ref.colour_diffusion(RGB, palette, method, space)
    assert np.count_nonzero((indices != want) & ~ref.near_tie(space, RGB, palette[1], indices, want)) == 0


@pytest.mark.parametrize("method,strength", [("bayer8", 1.0), ("bluenoise", 1.0), ("cluster4", 0.4), ("threshold", 1.0)])
def test_the_pattern_dither_for_any_palette(method, strength):
    m = reference.void_and_cluster(64) if method == "bluenoise" else reference.ORDERED[method][0]
    palette = ref.preset("spectra6")
    indices, _ = bmpdither.dither_array(RGB, colors="spectra6", method=method, strength=strength, gamut="clip")
    assert np.array_equal(indices, ref.palette_ordered(RGB, palette, m, "linear", steps(strength)))


def test_measured_colours_choose_and_the_native_ones_are_written():
    pairs = [((0x20, 0x20, 0x20), (0, 0, 0)), ((0xd8, 0xd8, 0xd0), (255, 255, 255)), ((0xb0, 0x20, 0x20), (255, 0, 0))]
    palette = ref.palette_of_pairs(pairs)
    want = ref.colour_diffusion(RGB, palette, space="linear", strength=steps(0.8))
    for colours in (pairs, "#202020=#000000,#d8d8d0=#ffffff,#b02020=#ff0000"):
        indices, native = bmpdither.dither_array(RGB, colors=colours, strength=0.8, gamut="clip")
        assert np.array_equal(native, palette[0])
        assert np.count_nonzero((indices != want) & ~ref.near_tie("linear", RGB, palette[1], indices, want)) == 0
    rgb = bmpdither.dither_array(RGB, colors=pairs, strength=0.8, rgb=True, gamut="clip")
    assert rgb.shape == RGB.shape and np.array_equal(rgb, palette[0][indices])
    # a list of plain colours is its own measured colours
    plain = [n for _, n in pairs]
    assert np.array_equal(bmpdither.dither_array(RGB, colors=plain)[0],
                          bmpdither.dither_array(RGB, colors="#000000,#ffffff,#ff0000")[0])


def test_gray_presets_are_levels_and_bw_is_black_and_white():
    indices, colours = bmpdither.dither_array(GRAY, colors="gray4", method="bayer4", **MEAN)
    assert np.array_equal(colours, ref.preset("gray4")[0])
    assert np.array_equal(indices, ref.full_range_ordered(GRAY, reference.ORDERED["bayer4"][0], 4))
    plain = bmpdither.dither_array(GRAY)
    assert np.array_equal(bmpdither.dither_array(GRAY, levels=2), plain)
    assert np.array_equal(bmpdither.dither_array(GRAY, colors="bw")[0] * np.uint8(255), plain)


def test_images_of_levels_and_palettes():
    im = PIL.Image.fromarray(RGB)
    im.info["dpi"] = (300, 300)
    four = bmpdither.dither_image(im, levels=4)
    assert four.mode == "L" and set(np.unique(np.array(four))) <= set(ref.level_grays(4))
    indexed = bmpdither.dither_image(im, colors="bwr")
    indices, colours = bmpdither.dither_array(RGB, colors="bwr")
    assert indexed.mode == "P" and indexed.info["dpi"] == (300, 300)
    assert np.array_equal(np.array(indexed.convert("RGB")), colours[indices])
    assert np.array_equal(np.array(bmpdither.dither_image(im, colors="bwr", rgb=True)), colours[indices])


@pytest.mark.parametrize("colors,levels,bits", [("acep7", None, 4), (None, 4, 2), ("bwry", None, 2),
                                                ("bwr", None, 2), (None, None, 1), (None, 256, 8)])
def test_raw_rows_are_the_indices_packed(colors, levels, bits):
    ppm = reference_ppm(RGB)
    options = {"colors": colors} if colors else {"levels": levels}
    raw = bmpdither.dither_bytes(ppm, format="raw", **options)
    if colors:
        indices = bmpdither.dither_array(RGB, colors=colors)[0]
    else:
        values = bmpdither.dither_array(RGB, levels=levels)
        # black and white: a set bit is ink, black 1
        indices = (values == 0).astype(np.uint8) if levels is None else np.searchsorted(ref.level_grays(levels), values)
    assert raw == ref.pack(indices.astype(np.uint8), bits).tobytes()
    assert raw == bmpdither.dither_bytes(ppm, format="raw", depth=bits, **options)
    if bits < 8:
        assert bmpdither.dither_bytes(ppm, format="raw", depth=8, **options) == indices.astype(np.uint8).tobytes()


@pytest.mark.parametrize("colors", ["bwr", "bwy", "#ffffff,#ff0000,#000000"])
def test_two_planes_black_then_colour(colors):
    ppm = reference_ppm(RGB)
    indices, native = bmpdither.dither_array(RGB, colors=colors)
    want = ref.two_planes(indices, native).tobytes()
    assert bmpdither.dither_bytes(ppm, format="raw", colors=colors, planes=True) == want
    header = bmpdither.dither_bytes(ppm, format="c", colors=colors, planes=True).decode()
    assert header_bytes(header, "image_black") + header_bytes(header, "image_colour") == want
    with pytest.raises(bmpdither.OptionError, match="two planes"):
        bmpdither.dither_bytes(ppm, format="raw", colors="acep7", planes=True)
    with pytest.raises(bmpdither.UnsupportedError, match="raw and C header"):
        bmpdither.dither_bytes(ppm, format="png", colors=colors, planes=True)


def test_c_header_holds_the_packed_rows_and_the_palette():
    ppm = reference_ppm(RGB)
    text = bmpdither.dither_bytes(ppm, format="c", colors="acep7").decode()
    indices, native = bmpdither.dither_array(RGB, colors="acep7")
    assert header_bytes(text, "image") == ref.pack(indices, 4).tobytes()
    assert "#define IMAGE_WIDTH 29" in text and "#define IMAGE_BITS_PER_PIXEL 4" in text
    listed = [int(v, 16) for v in re.search(r"image_palette\[IMAGE_COLOURS\] = \{(.*?)\}", text, re.S).group(1).split(",")
              if v.strip()]
    assert listed == [r << 16 | g << 8 | b for r, g, b in native.tolist()]


@pytest.mark.parametrize("bad,words", [
    ("acep8", 'unknown colour preset "acep8"'),
    ("#00000g,#ffffff", 'bad colour "#00000g"'),
    ("#000000", "at least two colours"),
    (",".join(["#000000"] * 257), "more than 256 colours"),
    ([(0, 0, 0), (255, 255)], "(255, 255) is neither"),
    ([(0, 0, 0)], "at least two colours"),
    (42, "a preset's name or a list"),
])
def test_bad_colours_are_refused_naming_the_bad_part(bad, words):
    with pytest.raises(bmpdither.OptionError) as e:
        bmpdither.dither_array(RGB, colors=bad)
    assert words in str(e.value)


@pytest.mark.parametrize("options,words", [
    ({"levels": 1}, "levels=1: a whole number from 2 to 256"),
    ({"levels": 4, "colors": "bwr"}, "gray levels or colours, not both"),
    ({"strength": 1.5}, "from 0 to 1"),
    ({"strength": True}, "strength must be a finite number, not True"),
    ({"match": "lab"}, "match=lab: choose linear, oklab or srgb"),
    ({"method": "module", "levels": 4}, "module's method makes black and white"),
    ({"colors": "acep7", "invert": True}, "inverting is for black and white"),
])
def test_bad_level_and_palette_options(options, words):
    with pytest.raises(bmpdither.OptionError) as e:
        bmpdither.dither_array(RGB, **options)
    assert words in str(e.value)


def reference_ppm(rgb):
    h, w, _ = rgb.shape
    return b"P6\n%d %d\n255\n" % (w, h) + rgb.tobytes()


def header_bytes(text, name):
    body = re.search(r"\b%s\[[^]]*\] \w+ = \{(.*?)\};" % name, text, re.S).group(1)
    return bytes(int(v, 16) for v in body.replace("\n", " ").split(",") if v.strip())
