"""The Python package: files, bytes and arrays in, the errors it raises, names of every kind,
and that its calls run without the GIL."""
import errno
import io
import os
import pathlib
import struct
import threading

import numpy as np
import pytest

import bmpdither

PIL = pytest.importorskip("PIL.Image")


def bmp_pixels(data):
    """The pixels of an 8-bit or 1-bit BMP, rows from the top, as Pillow decodes them."""
    with PIL.open(io.BytesIO(data)) as im:
        return np.array(im.convert("L"))


def test_version_and_tables():
    assert bmpdither.__version__ == "1.0.0.1"
    methods = bmpdither.methods()
    assert list(methods)[0] == "module" and "atkinson" in methods and "bayer8" in methods and "stucki-bn" in methods and len(methods) == 22
    formats = bmpdither.formats()
    assert list(formats)[:2] == ["BMP", "PNG"] and formats["BMP"] == (True, True)  # as 1.0 gave it
    reads, writes = formats["JPEG"]
    assert reads == formats["JPEG"].reads and not writes and formats["JPEG"].kept_as == "png"
    assert ".tif" in formats["TIFF"].extensions and "tif" in formats["TIFF"].aliases
    assert formats["BMP"].depths == (1, 8) and formats["BMP"].default_depth == 8


def test_file_bytes_and_module_agree(sample, module_dither, tmp_path):
    """The module's method and tone give the module's output, byte for byte, through every way in."""
    module = {"method": "module", "gray": "mean", "palette": "index"}
    ref = tmp_path / "module.bmp"
    assert module_dither(sample, str(ref)) == 999
    want = ref.read_bytes()
    out = tmp_path / "package.bmp"
    bmpdither.dither_file(sample, out, **module)
    assert out.read_bytes() == want
    assert bmpdither.dither_bytes(pathlib.Path(sample).read_bytes(), **module) == want
    assert bmpdither.dither_bytes(memoryview(bytearray(pathlib.Path(sample).read_bytes())), **module) == want
    assert bmpdither.dither_bytes(pathlib.Path(sample).read_bytes()) != want  # the package's defaults are not the module's


@pytest.mark.parametrize("kind", ["str", "bytes", "pathlike", "not-utf8", "non-ascii"])
def test_names(sample, tmp_path, kind):
    data = pathlib.Path(sample).read_bytes()
    folder = os.fsencode(tmp_path)
    name = {"str": b"a.bmp", "bytes": b"b.bmp", "pathlike": b"c.bmp", "not-utf8": b"caf\xe9.bmp",
            "non-ascii": "Bild-\u00e4\u4e2d.bmp".encode()}[kind]
    src = os.path.join(folder, b"in-" + name)
    dst = os.path.join(folder, b"out-" + name)
    with open(src, "wb") as f:
        f.write(data)
    if kind == "str" or kind == "non-ascii":
        src, dst = os.fsdecode(src), os.fsdecode(dst)
    elif kind == "pathlike":
        src, dst = pathlib.Path(os.fsdecode(src)), pathlib.Path(os.fsdecode(dst))
    bmpdither.dither_file(src, dst)
    with open(dst, "rb") as f:
        assert f.read() == bmpdither.dither_bytes(data)


def test_errors(sample, tmp_path):
    missing = tmp_path / "missing.bmp"
    with pytest.raises(FileNotFoundError) as e:
        bmpdither.dither_file(missing, tmp_path / "out.bmp")
    assert isinstance(e.value, bmpdither.InputError) and e.value.code == 2 and e.value.errno == errno.ENOENT
    assert e.value.subject == "input" and e.value.filename == missing and str(missing) in str(e.value)
    assert not (tmp_path / "out.bmp").exists()

    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_bytes(b"hello, not a picture")
    assert e.value.code == 3 and e.value.reason

    with pytest.raises(bmpdither.OutputError) as e:
        bmpdither.dither_file(sample, tmp_path / "no" / "such" / "out.bmp")
    assert e.value.code == 6 and e.value.subject == "output" and isinstance(e.value, OSError)

    with pytest.raises(bmpdither.InvalidPathError):
        bmpdither.dither_file(sample, "")
    with pytest.raises(ValueError, match="method=nonesuch: choose module, "):
        bmpdither.dither_bytes(b"", method="nonesuch")
    with pytest.raises(ValueError, match="gray"):
        bmpdither.dither_bytes(b"", gray="purple")
    with pytest.raises(TypeError, match="unexpected keyword argument 'speed'"):
        bmpdither.dither_bytes(b"", speed=3)
    assert bmpdither.dither_array(np.zeros((0, 4), np.uint8)).shape == (0, 4)
    with pytest.raises(ValueError):
        bmpdither.dither_array(np.zeros((4, 4, 5), np.uint8))
    with pytest.raises(TypeError):
        bmpdither.dither_array(np.zeros((4, 4), np.float32))


def spelled(kind, name):
    """A name given as bytes, spelled as str, bytes or a Path."""
    return {str: os.fsdecode, bytes: bytes, pathlib.Path: lambda b: pathlib.Path(os.fsdecode(b))}[kind](name)


@pytest.mark.parametrize("kind", [str, bytes, pathlib.Path])
def test_a_nul_byte_in_a_name_is_refused(sample, tmp_path, kind):
    """As open() does: a name is never cut short at a NUL byte, and nothing is written."""
    out = os.fsencode(tmp_path / "out.bmp")
    src, dst = spelled(kind, os.fsencode(sample) + b"\0junk"), spelled(kind, out + b"\0junk")
    data = pathlib.Path(sample).read_bytes()
    calls = {
        "input": lambda: bmpdither.dither_file(src, spelled(kind, out)),
        "output": lambda: bmpdither.dither_file(sample, dst),
        "input to a file object": lambda: bmpdither.dither_file(src, io.BytesIO()),
        "a file object to the output": lambda: bmpdither.dither_file(io.BytesIO(data), dst),
    }
    for what, call in calls.items():
        with pytest.raises(bmpdither.InvalidPathError, match="null byte") as e:
            call()
        assert isinstance(e.value, ValueError) and e.value.code == 1, what
        assert e.value.subject == ("input" if what.startswith("input") else "output"), what
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("src_kind", ["path", "bytesio", "file"])
@pytest.mark.parametrize("dst_kind", ["path", "bytesio", "file"])
def test_file_objects_where_names_are(sample, tmp_path, src_kind, dst_kind):
    """Every pairing of names and binary file objects gives the bytes of dither_bytes; a file
    object's name picks the format as a name does."""
    data = pathlib.Path(sample).read_bytes()
    fmt = "pbm" if bmpdither.formats()["PNM"].writes else "bmp"
    want = bmpdither.dither_bytes(data, format=fmt)
    dst_name = tmp_path / f"out.{fmt}"
    with open(sample, "rb") as opened_src, open(dst_name, "wb") as opened_dst:
        src = {"path": sample, "bytesio": io.BytesIO(data), "file": opened_src}[src_kind]
        dst = {"path": dst_name, "bytesio": io.BytesIO(), "file": opened_dst}[dst_kind]
        bmpdither.dither_file(src, dst, format=fmt if dst_kind == "bytesio" else None)
    got = dst.getvalue() if dst_kind == "bytesio" else dst_name.read_bytes()
    assert got == want


def test_file_object_failures(sample, tmp_path):
    data = pathlib.Path(sample).read_bytes()
    target = tmp_path / "kept.bmp"
    target.write_bytes(b"old")
    with pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_file(io.BytesIO(b"not a picture"), target)
    assert e.value.subject == "input" and e.value.filename is None
    assert target.read_bytes() == b"old" and os.listdir(tmp_path) == ["kept.bmp"]
    with open(tmp_path / "junk.bin", "wb") as f:
        f.write(b"junk")
    with open(tmp_path / "junk.bin", "rb") as f, pytest.raises(bmpdither.NotAPictureError) as e:
        bmpdither.dither_file(f, io.BytesIO())
    assert e.value.filename == str(tmp_path / "junk.bin") and "junk.bin" in str(e.value)
    out = io.BytesIO()
    with pytest.raises(bmpdither.InputNotFoundError):
        bmpdither.dither_file(tmp_path / "missing.bmp", out)
    assert out.getvalue() == b""
    named = io.BytesIO()
    named.name = "photo.jpg"  # the name a file of that name would have: JPEG is never written
    with pytest.raises(bmpdither.UnsupportedError, match="JPEG"):
        bmpdither.dither_file(io.BytesIO(data), named)
    assert named.getvalue() == b""
    with pytest.raises(TypeError, match="binary mode"):
        bmpdither.dither_file(io.StringIO("text"), out)
    with pytest.raises(TypeError, match="binary mode"):
        bmpdither.dither_file(io.BytesIO(data), io.StringIO())
    with pytest.raises(TypeError, match="path or a binary file"):
        bmpdither.dither_file(3.5, out)


class CountingWriter:
    """A binary file object whose write() takes up to `take` bytes a call and returns `says`
    (a function of what it took)."""

    def __init__(self, take, says):
        self.take, self.says, self.data, self.calls = take, says, bytearray(), 0

    def write(self, b):
        self.calls += 1
        n = min(self.take, len(b))
        self.data += bytes(b[:n])
        return self.says(n)


@pytest.mark.parametrize("what,take,says,ok", [
    ("short writes, counted truly", 7, lambda n: n, True),
    ("nothing taken", 7, lambda n: 0, False),
    ("a negative count", 7, lambda n: -1, False),
    ("more than given", 1 << 30, lambda n: n + 1, False),
    ("not a number", 7, lambda n: "7", False),
])
def test_a_file_objects_write_counts_are_judged(sample, what, take, says, ok):
    """A write() that returns 0 or a negative count would loop for ever, one above the bytes
    given would lose bytes unsaid: each is an OutputError, after a single call."""
    data = pathlib.Path(sample).read_bytes()
    want = bmpdither.dither_bytes(data, format="bmp")
    out = CountingWriter(take, says)
    if ok:
        bmpdither.dither_file(io.BytesIO(data), out, format="bmp")
        assert bytes(out.data) == want
        return
    with pytest.raises(bmpdither.OutputError, match="write") as e:
        bmpdither.dither_file(io.BytesIO(data), out, format="bmp")
    assert e.value.subject == "output" and out.calls == 1, what


def rle4_bomb(width, height):
    """An RLE4 BMP declaring width x height whose whole stream is one end-of-bitmap code."""
    stream = b"\x00\x01"
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00" + b"\x00" * 8 * 7
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 2, len(stream), 2835, 2835, 16, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(stream), 0, 0, offset) + info + palette + stream


def test_size_limits():
    bomb = rle4_bomb(16384, 16384)
    with pytest.raises(bmpdither.TooLargeError) as e:
        bmpdither.dither_bytes(bomb)
    assert e.value.code == 5
    with pytest.raises(bmpdither.TooLargeError):
        bmpdither.dither_array(np.zeros((64, 64), np.uint8), max_pixels=4095)
    small = rle4_bomb(4096, 4097)  # beyond the bomb rule's 16,777,216 pixels, within a raised limit
    with pytest.raises(bmpdither.TooLargeError):
        bmpdither.dither_bytes(small)
    assert len(bmpdither.dither_bytes(small, max_pixels=4096 * 4097, depth=1)) > 4096 * 4097 // 8


def test_array_layouts_and_strides():
    rng = np.random.default_rng(7)
    rgb = rng.integers(0, 256, size=(37, 53, 3), dtype=np.uint8)
    gray = (rgb.astype(np.int64).sum(axis=2) // 3).astype(np.uint8)  # the mean rule's gray
    module = {"method": "module", "gray": "mean"}  # an ordered dither, so that a picture's part shows the anchoring
    want = bmpdither.dither_array(gray, **module)
    assert want.dtype == np.uint8 and want.shape == (37, 53) and set(np.unique(want)) <= {0, 255}
    assert np.array_equal(bmpdither.dither_array(rgb, **module), want)
    assert np.array_equal(bmpdither.dither_array(np.ascontiguousarray(rgb[:, :, ::-1]), **module), want)
    rgba = np.dstack([rgb, np.full((37, 53), 255, np.uint8)])
    assert np.array_equal(bmpdither.dither_array(rgba, **module), want)
    # views: every other column, rows bottom first (a negative stride), a Fortran-order copy
    wide = np.zeros((37, 106), np.uint8)
    wide[:, ::2] = gray
    assert np.array_equal(bmpdither.dither_array(wide[:, ::2], **module), want)
    flipped = gray[::-1]
    assert np.array_equal(bmpdither.dither_array(flipped[::-1], **module), want)
    assert np.array_equal(bmpdither.dither_array(np.asfortranarray(gray), **module), want)
    # the pattern is anchored at row 0 of what is given: a picture's lower part is dithered anew
    assert np.array_equal(bmpdither.dither_array(gray[8:], **module), want[8:])
    assert not np.array_equal(bmpdither.dither_array(gray[3:], **module), want[3:])


def test_calls_release_the_gil():
    """While one thread is inside a long call, another keeps running Python code."""
    big = np.random.default_rng(1).integers(0, 256, size=(2048, 4096), dtype=np.uint8)
    ticks_inside = 0
    inside = threading.Event()
    done = threading.Event()

    def work():
        inside.set()
        for _ in range(3):
            bmpdither.dither_array(big, method="jarvis", threads=1)
        done.set()

    t = threading.Thread(target=work)
    t.start()
    inside.wait()
    while not done.is_set():
        ticks_inside += 1
    t.join()
    # With the GIL held through each call, this loop could only run between the three calls.
    assert ticks_inside > 10000


def test_threads_in_parallel_agree():
    """Several threads on one array at once give the same result as one after another."""
    pic = np.random.default_rng(2).integers(0, 256, size=(300, 400, 3), dtype=np.uint8)
    want = {m: bmpdither.dither_array(pic, method=m) for m in ("bayer8", "atkinson", "bluenoise")}
    results = {}

    def work(i, m):
        results[i] = (m, bmpdither.dither_array(pic, method=m))

    threads = [threading.Thread(target=work, args=(i, m)) for i, m in enumerate(list(want) * 4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(np.array_equal(out, want[m]) for m, out in results.values())


def test_depth_and_formats(sample):
    data = pathlib.Path(sample).read_bytes()
    eight = bmpdither.dither_bytes(data)
    one = bmpdither.dither_bytes(data, depth=1)
    assert len(one) * 4 < len(eight)
    assert np.array_equal(bmp_pixels(one), bmp_pixels(eight))
    for fmt in ("png", "pbm", "tiff"):
        if not bmpdither.formats()[{"png": "PNG", "pbm": "PNM", "tiff": "TIFF"}[fmt]][1]:
            continue
        assert np.array_equal(bmp_pixels(bmpdither.dither_bytes(data, format=fmt)), bmp_pixels(eight)), fmt
