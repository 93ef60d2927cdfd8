"""Pictures written by Pillow, ImageMagick, netpbm and libtiff's tools, in every colour type,
depth and compression the engine reads, against the pixels Pillow decodes from them (dithered
by the numpy reference); every output format read back by Pillow, netpbm and tiffinfo, with
the resolution kept; and damaged files refused."""
import io
import shutil
import struct
import subprocess
import zlib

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
# The module's rule and tone, which expected() computes: the readers are what these tests judge.
MODULE = {"method": "module", "gray": "mean", "palette": "index"}


def expected(rgb_or_gray):
    """The module's halftone of decoded pixels: mean gray, 8x8 Bayer from the top row."""
    a = np.asarray(rgb_or_gray).astype(np.int64)
    gray = a if a.ndim == 2 else a[..., :3].sum(axis=2) // 3
    return reference.ordered(gray.astype(np.uint8), M8, L8)


def over_white(im):
    """Pillow's decoding composited over white paper: (c a + 255 (255 - a) + 127) / 255."""
    rgba = np.array(im.convert("RGBA")).astype(np.int64)
    a = rgba[..., 3:4]
    return (rgba[..., :3] * a + 255 * (255 - a) + 127) // 255


def engine_pixels(data, **options):
    out = bmpdither.dither_bytes(data, format="pbm", **{**MODULE, **options})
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
    out = bmpdither.dither_bytes(src, format=fmt, depth=depth, **MODULE)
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


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def chunks(data):
    """A PNG's chunks as (type, body), after its signature."""
    out, at = [], 8
    while at < len(data):
        n = struct.unpack_from(">I", data, at)[0]
        out.append((data[at + 4:at + 8], data[at + 8:at + 8 + n]))
        at += 12 + n
    return out


def rebuilt(parts):
    return b"\x89PNG\r\n\x1a\n" + b"".join(parts)


def wrong_crc(c):
    return c[:-4] + bytes(b ^ 0xFF for b in c[-4:])


def split_png():
    """Pillow's PNG with its image data in two chunks: the header chunks, the two IDATs, IEND."""
    (ihdr, head), *_ = chunks(saved(Image.fromarray(RGB), "PNG"))
    z = b"".join(body for kind, body in chunks(saved(Image.fromarray(RGB), "PNG")) if kind == b"IDAT")
    return chunk(ihdr, head), chunk(b"IDAT", z[:40]), chunk(b"IDAT", z[40:]), chunk(b"IEND", b"")


@pytest.mark.parametrize("damage", ["last-idat", "first-idat", "iend"])
def test_png_chunk_checksums_are_checked_to_the_end(damage):
    """Every CRC up to IEND, the last image data chunk's too (it follows the last row, where a
    reader that stops at the last row never looks), as libpng and libspng check them."""
    needs("PNG")
    ihdr, first, last, iend = split_png()
    assert np.array_equal(engine_pixels(rebuilt([ihdr, first, last, iend])), expected(RGB))
    parts = {"first-idat": [ihdr, wrong_crc(first), last, iend], "last-idat": [ihdr, first, wrong_crc(last), iend],
             "iend": [ihdr, first, last, wrong_crc(iend)]}[damage]
    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_bytes(rebuilt(parts))
    assert "checksum" in e.value.reason


def test_png_that_ends_after_its_image_data_is_read():
    """No IEND, or its CRC cut off: the pixels are all there, checked by zlib, and Pillow reads it."""
    needs("PNG")
    ihdr, first, last, iend = split_png()
    for data in (rebuilt([ihdr, first, last]), rebuilt([ihdr, first, last[:-2]])):
        assert np.array_equal(engine_pixels(data), expected(RGB))


def test_png_text_and_profiles_are_passed_over():
    """Text and profile chunks are never inflated: 80 MiB of zTXt, iTXt and iCCP from a few
    hundred kilobytes cost nothing, and 1,500 comments (past libspng's 1,000 chunks) do not
    make a picture unreadable. Chunks before and after the image data alike."""
    needs("PNG")
    ihdr, first, last, iend = split_png()
    bomb = zlib.compress(b"\0" * (80 << 20), 9)
    ancillary = [chunk(b"zTXt", b"Comment\0\0" + bomb), chunk(b"iTXt", b"Comment\0\1\0\0\0" + bomb),
                 chunk(b"iCCP", b"icc\0\0" + bomb), wrong_crc(chunk(b"tEXt", b"damaged\0text"))]
    ancillary += [chunk(b"tEXt", b"k\0%d" % i) for i in range(1500)]
    data = rebuilt([ihdr] + ancillary + [first, last] + ancillary + [iend])
    assert np.array_equal(engine_pixels(data), expected(RGB))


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


# --- TIFF beyond Pillow's own writer: alpha kinds, orientations, depths, byte counts

PARTIAL = RNG.integers(0, 256, size=(H, W), dtype=np.uint8)  # every opacity
PARTIAL[:8, :8] = 128  # a white corner at half opacity stays white over white


def tiff_path(tmp_path, data, name="in.tif"):
    path = tmp_path / name
    path.write_bytes(data)
    return path


def retag(path, tag, *values):
    if shutil.which("tiffset") is None:
        pytest.skip("tiffset is not installed")
    subprocess.run(["tiffset", "-s", str(tag), str(len(values)), *map(str, values), str(path)], check=True)
    return path.read_bytes()


def test_tiff_unassociated_alpha_is_composited_once(tmp_path):
    needs("TIFF")
    rgb = RGB.copy()
    rgb[:8, :8] = 255
    data = saved(Image.fromarray(np.dstack([rgb, PARTIAL]), "RGBA"), "TIFF", compression="tiff_lzw")
    with Image.open(io.BytesIO(data)) as im:
        assert im.tag_v2[338] == (2,)  # unassociated, as Pillow writes RGBA
        assert np.array_equal(engine_pixels(data), expected(over_white(im)))


def test_tiff_associated_alpha_is_composited_as_premultiplied(tmp_path):
    """Colour already weighed by alpha: c + 255 - a over white, as Pillow reads it."""
    needs("TIFF")
    a = PARTIAL.astype(np.int64)
    rgb = RGB.copy()
    rgb[:8, :8] = 255
    premultiplied = (rgb.astype(np.int64) * a[..., None] + 127) // 255
    stored = np.dstack([premultiplied, a]).astype(np.uint8)
    path = tiff_path(tmp_path, saved(Image.fromarray(stored, "RGBA"), "TIFF", compression="tiff_lzw"))
    data = retag(path, 338, 1)
    with Image.open(io.BytesIO(data)) as im:  # Pillow takes it as associated: its RGBA is straight
        straight = np.array(im).astype(np.int64)
        assert np.abs(straight[..., 3] - a).max() == 0
        ok = a > 0
        assert np.abs((straight[..., :3] * a[..., None] + 127) // 255 - premultiplied)[ok].max() <= 1
    want = expected(np.minimum(255, premultiplied + 255 - a[..., None]))
    got = engine_pixels(data)
    assert np.array_equal(got, want)
    assert (got[:8, :8] == expected(np.full((H, W), 255))[:8, :8]).all()  # white at half opacity: white
    assert np.array_equal(engine_pixels(data, background="black"), expected(premultiplied))


def test_tiff_gray_alpha():
    needs("TIFF")
    data = saved(Image.fromarray(np.dstack([RGB[..., 0], PARTIAL]), "LA"), "TIFF")
    with Image.open(io.BytesIO(data)) as im:
        assert np.array_equal(engine_pixels(data), expected(over_white(im)))


@pytest.mark.parametrize("orientation", range(1, 9))
def test_tiff_orientation_tag(orientation):
    """Every orientation turns the picture as ImageMagick's -auto-orient does, 5 to 8 included
    (Pillow's exif_transpose does not turn TIFF files reliably)."""
    needs("TIFF")
    data = saved(Image.fromarray(RGB), "TIFF", tiffinfo={274: orientation})
    shown = tool("convert", "tiff:-", "-auto-orient", "png:-", data=data)
    with Image.open(io.BytesIO(shown)) as im:
        want = expected(np.array(im.convert("RGB")))
    assert want.shape == ((W, H) if orientation >= 5 else (H, W))
    assert np.array_equal(engine_pixels(data), want)


def magick(data, *args):
    return tool("convert", "png:-", *args, "tiff:-", data=data)


def gray_png():
    return saved(Image.fromarray(RGB[..., 1]), "PNG")


MORE_TIFF_CASES = {
    "gray-4-bit": lambda: magick(gray_png(), "-depth", "4", "-compress", "none"),
    "gray-2-bit-lzw": lambda: magick(gray_png(), "-depth", "2", "-compress", "lzw"),
    "min-is-white": lambda: magick(gray_png(), "-define", "quantum:polarity=min-is-white", "-compress", "none"),
    "gray16-big-endian-raw": lambda: magick(gray_png(), "-depth", "16", "-endian", "MSB", "-compress", "none"),
    "gray16-big-endian-zip": lambda: magick(gray_png(), "-depth", "16", "-endian", "MSB", "-compress", "zip"),
    "rgb16-zip": lambda: magick(saved(Image.fromarray(RGB), "PNG"), "-depth", "16", "-compress", "zip"),
    "cmyk": lambda: saved(Image.fromarray(RGB).convert("CMYK"), "TIFF", compression="tiff_lzw"),
    "palette-4-bit": lambda: magick(saved(Image.fromarray(RGB).quantize(12), "PNG"), "-type", "palette", "-depth", "4"),
    "lsb-first-g4": lambda: tiffcp(saved(Image.fromarray(RGB).convert("1"), "TIFF"), "-c", "g4", "-f", "lsb2msb"),
    "lsb-first-raw": lambda: tiffcp(saved(Image.fromarray(RGB).convert("1"), "TIFF"), "-c", "none", "-f", "lsb2msb"),
    "tiled-raw": lambda: tiffcp(saved(Image.fromarray(RGB), "TIFF"), "-t", "-w", "16", "-l", "16", "-c", "none"),
    "tiled-separate-raw": lambda: tiffcp(saved(Image.fromarray(RGB), "TIFF"), "-t", "-w", "32", "-l", "16", "-p", "separate"),
    "separate-deflate-one-strip": lambda: tiffcp(saved(Image.fromarray(RGB), "TIFF"), "-p", "separate", "-c", "zip",
                                                  "-r", str(H)),
    "tiled-jpeg-ycbcr": lambda: tiffcp(saved(Image.fromarray(RGB), "TIFF"), "-t", "-w", "16", "-l", "16", "-c", "jpeg"),
    "strips-jpeg-ycbcr": lambda: tiffcp(saved(Image.fromarray(RGB), "TIFF"), "-r", "16", "-c", "jpeg"),
}


@pytest.mark.parametrize("case", sorted(MORE_TIFF_CASES))
def test_more_tiff(case):
    needs("TIFF")
    data = MORE_TIFF_CASES[case]()
    with Image.open(io.BytesIO(data)) as im:
        im.load()
        if im.mode in ("I;16", "I;16B", "I"):
            v = np.array(im).astype(np.int64)
            want = expected((v * 255 + 32767) // 65535)
        else:
            want = expected(np.array(im.convert("RGB")))
    got = engine_pixels(data)
    if "jpeg" in case or case == "rgb16-zip":  # upsampling, or Pillow's truncation of 16 bits
        assert np.count_nonzero(got != want) <= H * W // 50
    else:
        assert np.array_equal(got, want)


def tiff_with(data, tag, change):
    """The file with each value of an offset-held SHORT or LONG array tag changed."""
    b = bytearray(data)
    assert b[:4] == b"II*\0"
    ifd = struct.unpack_from("<I", b, 4)[0]
    for i in range(struct.unpack_from("<H", b, ifd)[0]):
        at = ifd + 2 + 12 * i
        t, kind, count, value = struct.unpack_from("<HHII", b, at)
        if t == tag:
            fmt, size = ("<I", 4) if kind == 4 else ("<H", 2)
            where = at + 8 if count * size <= 4 else value
            for k in range(count):
                v = struct.unpack_from(fmt, b, where + size * k)[0]
                struct.pack_into(fmt, b, where + size * k, change(v, len(b)))
    return bytes(b)


@pytest.mark.parametrize("tiled,change", [(True, lambda v, n: v + 100), (True, lambda v, n: 2 * v),
                                          (False, lambda v, n: 2 * v), (False, lambda v, n: v + n)])
def test_uncompressed_data_with_byte_counts_beyond_it(tiled, change):
    """Writers that count more bytes than a strip or tile holds, up to past the end of the file:
    the data is all there, and read as Pillow reads it."""
    needs("TIFF")
    im = Image.fromarray(RGB)
    flags = ("-t", "-w", "16", "-l", "16") if tiled else ("-r", "8")
    good = tiffcp(saved(im, "TIFF"), *flags, "-c", "none")
    data = tiff_with(good, 325 if tiled else 279, change)
    assert data != good
    with Image.open(io.BytesIO(data)) as back:
        assert np.array_equal(np.array(back.convert("RGB")), RGB)
    assert np.array_equal(engine_pixels(data), expected(RGB))


def test_uncompressed_data_past_the_end_is_refused():
    needs("TIFF")
    data = tiffcp(saved(Image.fromarray(RGB), "TIFF"), "-r", "8", "-c", "none")
    short = tiff_with(data, 273, lambda v, n: v + n - 40)  # every strip starts 40 bytes before the end
    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_bytes(short)
    assert "past the end" in e.value.reason


# --- JPEG

def exif_with_orientation(kind, value, little=True):
    """An APP1 payload whose one tag is the orientation, stored as `kind` (3 SHORT, 4 LONG, 9 SLONG)."""
    e = "<" if little else ">"
    field = struct.pack(e + "H", value) + b"\0\0" if kind == 3 else struct.pack(e + ("I" if kind == 4 else "i"), value)
    ifd = struct.pack(e + "HHHI", 1, 0x0112, kind, 1) + field + struct.pack(e + "I", 0)
    return b"Exif\0\0" + (b"II*\0" if little else b"MM\0*") + struct.pack(e + "I", 8) + ifd


@pytest.mark.parametrize("kind,little", [(3, True), (4, True), (4, False), (9, True), (9, False)])
def test_jpeg_exif_orientation_of_any_integer_type(kind, little):
    needs("JPEG")
    data = saved(Image.fromarray(RGB), "JPEG", quality=90, exif=exif_with_orientation(kind, 6, little))
    with Image.open(io.BytesIO(data)) as im:
        shown = ImageOps.exif_transpose(im)
        assert shown.size == (H, W)  # turned, as Pillow turns it
        want = expected(np.array(shown.convert("RGB")))
    assert np.array_equal(engine_pixels(data), want)


def test_jpeg_extraneous_bytes_lose_nothing():
    """libjpeg warns of bytes between segments, which lose no data: read, as peers read it."""
    needs("JPEG")
    data = saved(Image.fromarray(RGB), "JPEG", quality=90)
    junk = data[:-2] + b"\x00\x17\x42" + data[-2:]
    with Image.open(io.BytesIO(junk)) as im:
        want = expected(np.array(im.convert("RGB")))
    assert np.array_equal(engine_pixels(junk), want)


@pytest.mark.parametrize("damage", ["bad huffman code", "scan without data"])
def test_jpeg_with_damaged_or_missing_data(damage):
    """A bad Huffman code is repaired by libjpeg and read, as peers read it, unless strict; a scan
    without its data would be flat gray: a failure either way."""
    needs("JPEG")
    data = bytearray(saved(Image.fromarray(RGB), "JPEG", quality=90))
    sos = data.index(b"\xff\xda")
    start = sos + 2 + struct.unpack_from(">H", data, sos + 2)[0]
    if damage == "bad huffman code":
        data[start:start + 40] = b"\xff\x00" * 20
        assert bmpdither.dither_bytes(bytes(data)).startswith(b"BM")
    else:
        data = data[:start] + b"\xff\xd9"
    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_bytes(bytes(data), strict=True)
    assert "JPEG: " in e.value.reason


# --- PNG and PNM

def test_png_with_a_wrong_adler32_is_refused():
    """zlib's checksum of the image data is checked, as libpng and libspng check it by default."""
    needs("PNG")
    data = bytearray(saved(Image.fromarray(RGB), "PNG"))
    at = data.index(b"IDAT") - 4
    n = struct.unpack_from(">I", data, at)[0]
    chunk = at + 8
    data[chunk + n - 1] ^= 0x01  # the Adler-32's last byte, its chunk's CRC made right again
    struct.pack_into(">I", data, chunk + n, zlib.crc32(bytes(data[chunk - 4:chunk + n])) & 0xFFFFFFFF)
    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_bytes(bytes(data))
    assert "PNG: " in e.value.reason


@pytest.mark.parametrize("mode", ["RGBA", "LA", "L"])
def test_interlaced_png_passes_land_in_their_pixels(mode):
    needs("PNG")
    im = Image.fromarray(np.dstack([RGB, PARTIAL]), "RGBA").convert(mode)
    for depth in ("8", "16"):
        data = tool("convert", "png:-", "-interlace", "PNG", "-depth", depth, "png:-", data=saved(im, "PNG"))
        assert data[28] == 1  # interlaced
        want = decoded_expected(data) if depth == "8" else None
        got = engine_pixels(data)
        if want is None:  # 16 bits: Pillow's 8-bit view truncates, the engine rounds
            with Image.open(io.BytesIO(data)) as back:
                want = expected(over_white(back) if mode != "L" else np.array(back.convert("L")))
            assert np.count_nonzero(got != want) <= H * W // 50
        else:
            assert np.array_equal(got, want)


def test_pnm_comment_right_after_the_magic_number():
    data = b"P6#written by hand\n43 29\n255\n" + RGB.tobytes()
    assert np.array_equal(engine_pixels(data), expected(RGB))


@pytest.mark.parametrize("data", [b"P6\n0 0\n255\n", b"P5 43 0 255\n", b"P4\n0 9\n"])
def test_pictures_without_pixels_are_refused(data):
    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_bytes(data)
    assert "no pixels" in e.value.reason


# --- Resolution: read from every format, kept in every output that holds one

def identify_dpi(path):
    if shutil.which("identify") is None:
        return None
    out = subprocess.run(["identify", "-units", "PixelsPerInch", "-format", "%x %y", str(path)], capture_output=True,
                         text=True, check=True).stdout.split()
    return tuple(float(v) for v in out[:2])


def with_dpi(fmt, dpi):
    im = Image.fromarray(RGB)
    if fmt == "jpeg-exif":  # the resolution in EXIF only, no JFIF density
        exif = Image.Exif()
        exif[0x011A] = exif[0x011B] = dpi
        exif[0x0128] = 2
        data = bytearray(saved(im, "JPEG", quality=90, exif=exif.tobytes()))
        app0 = data.index(b"JFIF\0")  # density units 0: an aspect ratio only
        data[app0 + 7] = 0
        return bytes(data)
    return saved(im, {"jpeg": "JPEG", "png": "PNG", "tiff": "TIFF", "bmp": "BMP"}[fmt], dpi=(dpi, dpi))


@pytest.mark.parametrize("source", ["png", "tiff", "jpeg", "jpeg-exif", "bmp"])
@pytest.mark.parametrize("out", ["bmp", "png", "tiff"])
def test_resolution_is_kept(source, out, tmp_path):
    if not bmpdither.formats()[{"jpeg-exif": "JPEG", "bmp": "BMP"}.get(source, source.upper())][0]:
        pytest.skip(f"this build reads no {source}")
    if out != "bmp" and not bmpdither.formats()[out.upper()][1]:
        pytest.skip(f"this build writes no {out}")
    dpi = 203 if source != "bmp" else 96
    result = tmp_path / f"out.{out}"
    result.write_bytes(bmpdither.dither_bytes(with_dpi(source, dpi), format=out))
    with Image.open(result) as im:
        assert im.info["dpi"] == pytest.approx((dpi, dpi), abs=0.02)
    got = identify_dpi(result)
    if got is not None:
        assert got == pytest.approx((dpi, dpi), abs=0.02)
    if out == "tiff" and shutil.which("tiffinfo"):
        info = subprocess.run(["tiffinfo", str(result)], capture_output=True, text=True, check=True).stdout
        assert f"Resolution: {dpi}, {dpi} pixels/inch" in info


@pytest.mark.parametrize("out", ["bmp", "png", "tiff"])
def test_resolution_set_by_the_caller_and_defaults(out, tmp_path):
    if out != "bmp" and not bmpdither.formats()[out.upper()][1]:
        pytest.skip(f"this build writes no {out}")
    for source in (saved(Image.fromarray(RGB), "PPM"), with_dpi("bmp", 300)):
        data = bmpdither.dither_bytes(source, format=out, dpi=600)
        with Image.open(io.BytesIO(data)) as im:
            assert im.info["dpi"] == pytest.approx((600, 600), abs=0.02)
    # a picture of no resolution (PNM): 72 dpi in BMP and TIFF, no pHYs in PNG
    data = bmpdither.dither_bytes(saved(Image.fromarray(RGB), "PPM"), format=out)
    with Image.open(io.BytesIO(data)) as im:
        if out == "png":
            assert "dpi" not in im.info and b"pHYs" not in data
        else:
            assert im.info["dpi"] == pytest.approx((72, 72), abs=0.02)
    with pytest.raises(ValueError):
        bmpdither.dither_bytes(data, dpi=-1)
    with pytest.raises(bmpdither.Error) as e:  # a bad option
        bmpdither.dither_bytes(data, dpi=2000000)
    assert "dpi=2000000: a whole number from 1 to 1000000" in e.value.reason
