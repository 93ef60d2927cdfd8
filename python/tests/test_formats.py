"""Pictures written by Pillow, ImageMagick, netpbm and libtiff's tools, in every colour type,
depth and compression the engine reads, against the pixels Pillow decodes from them (dithered
by the numpy reference); and every output format read back by Pillow, netpbm and tiffinfo."""
import io
import shutil
import subprocess

import numpy as np
import pytest

import bmpdither
import reference

Image = pytest.importorskip("PIL.Image")
ImageOps = pytest.importorskip("PIL.ImageOps")

RNG = np.random.default_rng(5)
H, W = 29, 43
RGB = RNG.integers(0, 256, size=(H, W, 3), dtype=np.uint8)
RGB[:8, :8] = 255  # flat corners show the pattern plainly
RGB[-8:, -8:] = 0
M8, L8 = reference.ORDERED["bayer8"]


def expected(rgb_or_gray):
    """The default halftone of decoded pixels: mean gray, 8x8 Bayer from the top row."""
    a = np.asarray(rgb_or_gray).astype(np.int64)
    gray = a if a.ndim == 2 else a[..., :3].sum(axis=2) // 3
    return reference.ordered(gray.astype(np.uint8), M8, L8)


def over_white(im):
    """Pillow's decoding composited over white paper, with alpha of 0 or 255 only."""
    rgba = np.array(im.convert("RGBA")).astype(np.int64)
    a = rgba[..., 3:4]
    return (rgba[..., :3] * a + 255 * (255 - a)) // 255


def engine_pixels(data, **options):
    out = bmpdither.dither_bytes(data, format="pbm", **options)
    with Image.open(io.BytesIO(out)) as im:
        return np.array(im.convert("L"))


def saved(im, fmt, **params):
    buf = io.BytesIO()
    im.save(buf, fmt, **params)
    return buf.getvalue()


def tool(*argv, data=None):
    if shutil.which(argv[0]) is None:
        pytest.skip(f"{argv[0]} is not installed")
    return subprocess.run(list(argv), input=data, capture_output=True, check=True).stdout


def needs(fmt):
    if not bmpdither.formats()[fmt][0]:
        pytest.skip(f"this build reads no {fmt}")


ALPHA = np.where(RNG.random((H, W)) < 0.3, 0, 255).astype(np.uint8)


def with_alpha():
    return Image.fromarray(np.dstack([RGB, ALPHA]), "RGBA")


PNG_CASES = {
    "rgb8": lambda: saved(Image.fromarray(RGB), "PNG"),
    "gray8": lambda: saved(Image.fromarray(RGB).convert("L"), "PNG"),
    "gray1": lambda: saved(Image.fromarray(RGB).convert("1"), "PNG"),
    "gray-alpha": lambda: saved(with_alpha().convert("LA"), "PNG"),
    "rgba8": lambda: saved(with_alpha(), "PNG"),
    "palette": lambda: saved(Image.fromarray(RGB).quantize(37), "PNG"),
    "palette-trns": lambda: saved(with_alpha().quantize(20), "PNG"),
    "palette-4bit": lambda: saved(Image.fromarray(RGB).quantize(16), "PNG", bits=4),
    "gray16": lambda: saved(Image.fromarray((RGB[..., 0].astype(np.uint16) * 257 + 99).astype(np.uint16)), "PNG"),
    "interlaced": lambda: tool("convert", "png:-", "-interlace", "PNG", "png:-", data=saved(Image.fromarray(RGB), "PNG")),
    "rgb16": lambda: tool("convert", "png:-", "-depth", "16", "png48:-", data=saved(Image.fromarray(RGB), "PNG")),
}


def decoded_expected(data):
    with Image.open(io.BytesIO(data)) as im:
        im.load()
        if im.mode in ("I;16", "I;16B", "I"):
            v = np.array(im).astype(np.int64)
            return expected((v * 255 + 32767) // 65535)
        if im.mode in ("RGB", "L", "1") and "transparency" not in im.info:
            return expected(np.array(im.convert("RGB")))
        return expected(over_white(im))


@pytest.mark.parametrize("case", sorted(PNG_CASES))
def test_png(case):
    needs("PNG")
    data = PNG_CASES[case]()
    if case == "rgb16":  # 16-bit channels: Pillow decodes them to 8 bits by truncation
        want = expected(np.array(Image.open(io.BytesIO(data)).convert("RGB")))
        got = engine_pixels(data)
        assert np.count_nonzero(got != want) <= H * W // 50
        return
    assert np.array_equal(engine_pixels(data), decoded_expected(data))


JPEG_CASES = {
    "baseline-420": dict(quality=90, subsampling=2),
    "baseline-422": dict(quality=90, subsampling=1),
    "baseline-444": dict(quality=90, subsampling=0),
    "progressive": dict(quality=80, progressive=True),
    "optimized": dict(quality=70, optimize=True),
}


@pytest.mark.parametrize("case", sorted(JPEG_CASES) + ["gray", "cmyk", "exif-orientation"])
def test_jpeg(case):
    needs("JPEG")
    if case == "gray":
        data = saved(Image.fromarray(RGB).convert("L"), "JPEG", quality=90)
    elif case == "cmyk":
        data = saved(Image.fromarray(RGB).convert("CMYK"), "JPEG", quality=95)
    elif case == "exif-orientation":
        exif = Image.Exif()
        exif[0x0112] = 6  # rotated: shown turned 90 degrees clockwise
        data = saved(Image.fromarray(RGB), "JPEG", quality=90, exif=exif.tobytes())
    else:
        data = saved(Image.fromarray(RGB), "JPEG", **JPEG_CASES[case])
    with Image.open(io.BytesIO(data)) as im:
        shown = ImageOps.exif_transpose(im) if case == "exif-orientation" else im
        want = expected(np.array(shown.convert("RGB")))
    got = engine_pixels(data)
    assert got.shape == want.shape
    if case == "cmyk":  # the ink-to-light rule may round differently from Pillow's
        assert np.count_nonzero(got != want) <= H * W // 50
    else:  # the same libjpeg-turbo decodes for both
        assert np.array_equal(got, want)


TIFF_CASES = {
    "none": lambda im: saved(im, "TIFF"),
    "lzw": lambda im: saved(im, "TIFF", compression="tiff_lzw"),
    "deflate": lambda im: saved(im, "TIFF", compression="tiff_adobe_deflate"),
    "packbits": lambda im: saved(im, "TIFF", compression="packbits"),
    "jpeg": lambda im: saved(im, "TIFF", compression="jpeg"),
    "gray": lambda im: saved(im.convert("L"), "TIFF", compression="tiff_lzw"),
    "palette": lambda im: saved(im.quantize(50), "TIFF"),
    "rgba": lambda im: saved(with_alpha(), "TIFF", compression="tiff_lzw"),
    "g4": lambda im: saved(im.convert("1"), "TIFF", compression="group4"),
    "g3": lambda im: saved(im.convert("1"), "TIFF", compression="group3"),
    "gray16": lambda im: saved(Image.fromarray(RGB[..., 1].astype(np.uint16) * 257), "TIFF"),
}


def tiffcp(data, *flags):
    if shutil.which("tiffcp") is None:
        pytest.skip("tiffcp is not installed")
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        src, dst = f"{d}/in.tif", f"{d}/out.tif"
        open(src, "wb").write(data)
        subprocess.run(["tiffcp", *flags, src, dst], check=True, capture_output=True)
        return open(dst, "rb").read()


@pytest.mark.parametrize("case", sorted(TIFF_CASES) + ["tiled", "planar-separate", "big-endian"])
def test_tiff(case):
    needs("TIFF")
    im = Image.fromarray(RGB)
    if case == "tiled":
        data = tiffcp(saved(im, "TIFF"), "-t", "-w", "16", "-l", "16", "-c", "lzw")
    elif case == "planar-separate":
        data = tiffcp(saved(im, "TIFF"), "-p", "separate")
    elif case == "big-endian":
        data = tiffcp(saved(im, "TIFF", compression="tiff_lzw"), "-B")
    else:
        data = TIFF_CASES[case](im)
    want = decoded_expected(data)
    got = engine_pixels(data)
    if case == "jpeg":  # libtiff's JPEG codec and Pillow's path differ in upsampling
        assert np.count_nonzero(got != want) <= H * W // 50
    else:
        assert np.array_equal(got, want)


def pnm_cases():
    gray, rgb = Image.fromarray(RGB).convert("L"), Image.fromarray(RGB)
    return {
        "P4": lambda: saved(rgb.convert("1"), "PPM"),
        "P5": lambda: saved(gray, "PPM"),
        "P6": lambda: saved(rgb, "PPM"),
        "P1": lambda: tool("pnmtoplainpnm", data=saved(rgb.convert("1"), "PPM")),
        "P2": lambda: tool("pnmtoplainpnm", data=saved(gray, "PPM")),
        "P3": lambda: tool("pnmtoplainpnm", data=saved(rgb, "PPM")),
        "P6-16bit": lambda: tool("pamdepth", "65535", data=saved(rgb, "PPM")),
        "P5-maxval-100": lambda: tool("pamdepth", "100", data=saved(gray, "PPM")),
        "P7-alpha": lambda: tool("pngtopam", "-alphapam", data=saved(with_alpha(), "PNG")),
        "comments": lambda: b"P5\n# made by hand\n43 # width\n29\n# maxval next\n255\n" + np.array(gray).tobytes(),
    }


@pytest.mark.parametrize("case", sorted(pnm_cases()))
def test_pnm(case):
    data = pnm_cases()[case]()
    gray, rgb = Image.fromarray(RGB).convert("L"), Image.fromarray(RGB)
    if case in ("P4", "P1"):
        want = expected(np.array(rgb.convert("1").convert("L")))
    elif case in ("P5", "P2", "comments"):
        want = expected(np.array(gray))
    elif case == "P5-maxval-100":
        v = np.array(gray).astype(np.int64) * 100 // 255  # what pamdepth wrote: read back and scaled
        v = np.frombuffer(data[-H * W:], np.uint8).reshape(H, W).astype(np.int64)
        want = expected((v * 255 + 50) // 100)
    elif case == "P7-alpha":
        want = expected(over_white(with_alpha()))
    else:
        want = expected(RGB)
    assert np.array_equal(engine_pixels(data), want)


@pytest.mark.parametrize("fmt,depth", [("bmp", 8), ("bmp", 1), ("png", 1), ("png", 8), ("pbm", 1), ("tiff", 1)])
def test_outputs_read_back_by_peers(fmt, depth, tmp_path):
    if fmt != "bmp" and fmt != "pbm" and not bmpdither.formats()[fmt.upper()][1]:
        pytest.skip(f"this build writes no {fmt}")
    src = saved(Image.fromarray(RGB), "PPM")
    out = bmpdither.dither_bytes(src, format=fmt, depth=depth)
    want = expected(RGB)
    with Image.open(io.BytesIO(out)) as im:
        assert im.size == (W, H)
        assert np.array_equal(np.array(im.convert("L")), want)
        if fmt == "tiff":
            assert im.info.get("compression") == "group4"
        if fmt in ("png", "tiff", "pbm") or depth == 1:
            assert im.mode == ("1" if depth == 1 else "L") or (fmt == "bmp" and im.mode == "P")
    if fmt == "pbm" and shutil.which("pnmfile"):
        assert b"PBM raw, 43 by 29" in tool("pnmfile", data=out)
    if fmt == "png" and shutil.which("pngtopam"):
        pam = tool("pngtopam", data=out)
        with Image.open(io.BytesIO(pam)) as im:
            assert np.array_equal(np.array(im.convert("L")), want)
    if fmt == "tiff" and shutil.which("tiffinfo"):
        path = tmp_path / "out.tif"
        path.write_bytes(out)
        info = subprocess.run(["tiffinfo", str(path)], capture_output=True, text=True, check=True).stdout
        assert "CCITT Group 4" in info and "Bits/Sample: 1" in info


@pytest.mark.parametrize("fmt,data", [
    ("png", b"\x89PNG\r\n\x1a\n" + b"\0\0\0\rIHDR" + b"\0" * 13 + b"\0\0\0\0"),
    ("jpeg", b"\xff\xd8\xff\xe0" + b"\0" * 30),
    ("tiff", b"II*\0" + b"\xff" * 20),
    ("pnm", b"P6\n99999 99999\n255\n"),
])
def test_damaged_files_are_refused_with_a_reason(fmt, data):
    with pytest.raises(bmpdither.Error) as e:
        bmpdither.dither_bytes(data)
    assert e.value.code in (3, 4, 5) and e.value.reason
    if fmt == "pnm":
        assert e.value.code in (3, 5)


def test_png_crc_error_is_named():
    needs("PNG")
    data = bytearray(saved(Image.fromarray(RGB), "PNG"))
    at = data.index(b"IDAT") + 10
    data[at] ^= 0xFF
    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_bytes(bytes(data))
    assert "PNG: " in e.value.reason


def test_compressed_bombs_are_refused():
    """A small PNG and TIFF declaring a huge picture: refused by the bomb rule, not decoded."""
    needs("PNG")
    big = Image.new("1", (8000, 8000), 1)  # 8 pixels a byte before deflate: far past 1024 a byte
    png = saved(big, "PNG", optimize=True)
    assert len(png) * 1024 < 8000 * 8000
    with pytest.raises(bmpdither.TooLargeError):
        bmpdither.dither_bytes(png)
    assert len(bmpdither.dither_bytes(png, max_pixels=8000 * 8000, format="pbm")) > 8000 * 8000 // 8


def test_large_jpeg_decoded_in_bands_is_exact():
    """A picture large enough to be decoded in bands on several threads gives Pillow's pixels,
    band edges included; cut short, it is refused whichever band meets the end."""
    needs("JPEG")
    h, w = 2100, 2048
    base = Image.fromarray(RNG.integers(0, 256, size=(h // 16, w // 16, 3), dtype=np.uint8)).resize((w, h))
    noisy = np.clip(np.array(base).astype(np.int64) + RNG.integers(-20, 21, size=(h, w, 3)), 0, 255).astype(np.uint8)
    for subsampling in (2, 0):
        data = saved(Image.fromarray(noisy), "JPEG", quality=90, subsampling=subsampling)
        with Image.open(io.BytesIO(data)) as im:
            want = expected(np.array(im.convert("RGB")))
        assert np.array_equal(engine_pixels(data), want), subsampling
        assert np.array_equal(engine_pixels(data, threads=1), want), "one decoder, one band"
    with pytest.raises(bmpdither.NotAPictureError):
        bmpdither.dither_bytes(data[: len(data) * 2 // 3])
