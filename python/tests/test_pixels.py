"""Arrays and Pillow images: every sample type and Pillow mode against the engine's own reading
of the same pixels written to a file by Pillow, and sizes refused before anything is copied."""
import io
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import bmpdither

Image = pytest.importorskip("PIL.Image")
ImageOps = pytest.importorskip("PIL.ImageOps")

RNG = np.random.default_rng(3)
H, W = 21, 35
RGBA = RNG.integers(0, 256, size=(H, W, 4), dtype=np.uint8)
RGBA[..., 3] = np.where(RNG.random((H, W)) < 0.3, 0, 255)


def engine_reading(im, **options):
    """The engine's halftone of a PNG that Pillow writes of `im`: the independent reading."""
    buf = io.BytesIO()
    im.save(buf, "PNG")
    with Image.open(io.BytesIO(bmpdither.dither_bytes(buf.getvalue(), format="pbm", **options))) as out:
        return np.array(out.convert("L"))


MODES = {
    "1": lambda: Image.fromarray(RGBA[..., 0]).convert("1"),
    "L": lambda: Image.fromarray(RGBA[..., 1]),
    "LA": lambda: Image.fromarray(RGBA).convert("LA"),
    "P": lambda: Image.fromarray(RGBA[..., :3]).quantize(40),
    "RGB": lambda: Image.fromarray(RGBA[..., :3]),
    "RGBA": lambda: Image.fromarray(RGBA, "RGBA"),
    "I;16": lambda: Image.fromarray(RGBA[..., 0].astype(np.uint16) * 251 + RGBA[..., 1]),
}


@pytest.mark.parametrize("mode", sorted(MODES))
def test_image_modes_as_the_engine_reads_them_from_a_file(mode):
    im = MODES[mode]()
    assert im.mode == mode
    out = bmpdither.dither_image(im, method="atkinson")
    assert out.mode == "1" and out.size == (W, H)
    assert np.array_equal(np.array(out.convert("L")), engine_reading(im, method="atkinson"))


def test_other_modes():
    rgb = Image.fromarray(RGBA[..., :3])
    gray = np.array(rgb.convert("L"))
    # "F" on Pillow's scale of 0 to 255, taken to 8 bits as Pillow does
    floats = Image.fromarray(gray.astype(np.float32) + 0.25, "F")
    assert np.array_equal(bmpdither.dither_image(floats), bmpdither.dither_image(floats.convert("L")))
    assert np.array_equal(np.array(bmpdither.dither_image(rgb.convert("CMYK")).convert("L")),
                          engine_reading(rgb.convert("CMYK").convert("RGB")))
    with pytest.raises(bmpdither.UnsupportedError, match="I;16"):
        bmpdither.dither_image(Image.fromarray(gray.astype(np.int32), "I"))
    with pytest.raises(TypeError):
        bmpdither.dither_image(gray)
    dpi = Image.fromarray(gray)
    dpi.info["dpi"] = (300, 300)
    assert bmpdither.dither_image(dpi).info["dpi"] == (300, 300)


def test_array_sample_types():
    gray = RGBA[..., 0]
    want = bmpdither.dither_array(gray)
    assert np.array_equal(bmpdither.dither_array(gray[..., None]), want)
    bits = gray > 127
    assert np.array_equal(bmpdither.dither_array(bits), bmpdither.dither_array(bits.astype(np.uint8) * 255))
    # 16 bits a sample, either byte order: as the engine reads a 16-bit PNG of them
    wide = gray.astype(np.uint16) * 257 + RGBA[..., 1] // 2
    want16 = engine_reading(Image.fromarray(wide))
    assert np.array_equal(bmpdither.dither_array(wide), want16)
    assert np.array_equal(bmpdither.dither_array(wide.astype(">u2")), want16)
    # gray and alpha: as the engine reads an LA PNG
    la = Image.fromarray(RGBA).convert("LA")
    assert np.array_equal(bmpdither.dither_array(np.array(la), background="black"),
                          engine_reading(la, background="black"))


@pytest.mark.parametrize("shape,options", [
    ((65537, 65536), {}),                      # one row past the engine's default, 2^32 pixels
    ((65536, 65536), {"max_pixels": 2 ** 32 - 1}),
    ((1, (1 << 20) + 1), {"max_pixels": 2 ** 40}),  # wider than any picture may be
    ((1, 2 ** 32 + 1), {}),                    # wider than the call's 32 bits
    ((64, 64), {"max_pixels": 4095}),
])
def test_sizes_are_judged_before_a_copy(shape, options):
    """A broadcast view is refused as too large, by the engine's own limits and words, without
    the copy that packing its rows takes."""
    view = np.broadcast_to(np.uint8(7), shape + (3,))
    with pytest.raises(bmpdither.TooLargeError, match=f"{shape[1]:,} x {shape[0]:,}"):
        bmpdither.dither_array(view, **options)


def test_the_limits_are_the_engines():
    """What the engine takes as raw pixels is taken: past the module's 2^28 pixels (a picture
    of 16,385 x 16,384 gray, a broadcast view of one row, packed into rows of its own first)."""
    view = np.broadcast_to(np.arange(16384, dtype=np.uint8)[None, :], (16385, 16384))
    out = bmpdither.dither_array(view, method="threshold", gray="mean")
    assert out.shape == (16385, 16384)
    assert np.array_equal(out[0], np.where(np.arange(16384, dtype=np.uint8) >= 128, 255, 0))


@pytest.mark.parametrize("row", [
    np.arange(0, 400, dtype=np.uint16) * 160,                            # 16-bit, converted
    np.arange(400, dtype=np.uint8)[:, None].repeat(3, axis=1)[::-1],     # RGB, every other layout
    (np.arange(400) % 3 == 0),                                           # bool
    np.dstack([np.arange(400, dtype=np.uint8), np.full(400, 200, np.uint8)])[0],  # gray and alpha
])
def test_a_broadcast_row_is_the_picture_of_its_rows(row):
    """A view of one row repeated (a row stride of 0) gives what its rows copied out give."""
    view = np.broadcast_to(row, (300,) + row.shape)
    assert view.strides[0] == 0
    assert np.array_equal(bmpdither.dither_array(view), bmpdither.dither_array(np.ascontiguousarray(view)))


def test_a_broadcast_row_is_not_copied_whole():
    """A 12,000 x 12,000 view of one row costs the result's memory (137 MiB), not that and a
    copy of the view as well."""
    script = textwrap.dedent("""
        import numpy as np
        import bmpdither
        view = np.broadcast_to(np.arange(12000, dtype=np.uint16)[None, :] * 5, (12000, 12000))
        out = bmpdither.dither_array(view, method="threshold")
        assert out.shape == (12000, 12000) and out[5000, 11999] == 255
        with open("/proc/self/status") as f:  # this process's own peak (rusage keeps its parent's)
            print(next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmHWM:")))
    """)
    if not os.path.exists("/proc/self/status"):
        pytest.skip("no /proc")
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    result = 12000 * 12000
    assert int(r.stdout) < result + (96 << 20), f"peak {int(r.stdout) >> 20} MiB for a {result >> 20} MiB result"


def test_no_big_allocation_before_the_refusal():
    """Under an address-space limit far below 4 GiB, more than 2^32 pixels are refused as too
    large, not met with a MemoryError from a copy."""
    script = textwrap.dedent("""
        import resource
        import numpy as np
        import bmpdither
        with open("/proc/self/statm") as f:
            used = int(f.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (512 << 20),) * 2)
        try:
            bmpdither.dither_array(np.broadcast_to(np.uint8(0), (65537, 65536)))
        except bmpdither.TooLargeError:
            print("refused")
        np.zeros(1 << 30, np.uint8)  # and the limit holds: a 1 GiB array fails
    """)
    if not os.path.exists("/proc/self/statm"):
        pytest.skip("no /proc")
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert r.stdout.strip() == "refused", r.stderr
    assert "MemoryError" in r.stderr


@pytest.mark.parametrize("orientation", range(1, 9))
@pytest.mark.parametrize("options", [{}, {"resize": (16, 0)}], ids=["pixels", "engine"])
def test_dither_image_turns_by_the_exif_orientation(orientation, options):
    """A photo as Image.open gives it, with its EXIF orientation: the halftone is that of the
    picture as Pillow's exif_transpose turns it, which is how the engine turns a file."""
    im = Image.fromarray(RGBA[..., :3])
    exif = Image.Exif()
    exif[0x0112] = orientation
    buf = io.BytesIO()
    im.save(buf, "PNG", exif=exif)
    with Image.open(io.BytesIO(buf.getvalue())) as shot:
        shot.load()
        turned = bmpdither.dither_image(shot, **options)
        upright = ImageOps.exif_transpose(shot)
    upright.info.pop("exif", None)
    upright.getexif().clear()
    want = bmpdither.dither_image(upright, **options)
    assert turned.size == want.size and (options or want.size == ((H, W) if orientation >= 5 else (W, H)))
    assert np.array_equal(np.array(turned), np.array(want))
