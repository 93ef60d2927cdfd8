"""Independent expectations for the dithering library, for the Python tests.

Pictures are decoded by Pillow where it can, or by the small numpy bitfield decoder below
(checked against Pillow on the files both read); gray and dither follow the documented rules.
"""
import ctypes
import os
import struct
import subprocess

import numpy as np
from PIL import Image

# Bayer 8x8 from its bit formula: each bit level of (row, column) adds a digit of
# {TL 0, TR 2, BL 3, BR 1} at weight 4^(2 - level).
_DIGIT = [[0, 2], [3, 1]]
MATRIX = np.array([[sum(_DIGIT[(r >> k) & 1][(c >> k) & 1] << (2 * (2 - k)) for k in range(3))
                    for c in range(8)] for r in range(8)], dtype=np.int32)

RESULT_NAMES = {999: "ok", 1: "invalid-path", 2: "open-input", 3: "not-bmp", 4: "unsupported",
                5: "too-large", 6: "write-output", 7: "out-of-memory", 8: "internal"}


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(os.path.abspath(path))
        self.lib.BMPDitherDLL.restype = ctypes.c_int32
        self.lib.BMPDitherDLL.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

    def dither(self, src, dst):
        def wide(s):
            raw = os.fsdecode(s).encode("utf-16-le") + b"\0\0"
            return ctypes.create_string_buffer(raw, len(raw))
        a, b = wide(src), wide(dst)
        return self.lib.BMPDitherDLL(ctypes.addressof(a), ctypes.addressof(b))


def header(path):
    """The few header fields the expectations need."""
    d = open(path, "rb").read()
    size = struct.unpack_from("<I", d, 14)[0]
    if size == 12:
        w, h, _, bc = struct.unpack_from("<HHHH", d, 18)
        comp = 0
    else:
        w, h, _, bc, comp = struct.unpack_from("<iiHHI", d, 18)
    masks = None
    if size in (40, 52, 56, 108, 124) and comp in (3, 6):
        # after a 40-byte header or inside the larger ones: at file offset 54 either way
        masks = struct.unpack_from("<III", d, 54)
    return {"data": d, "size": size, "width": w, "height": h, "bits": bc, "compression": comp,
            "offset": struct.unpack_from("<I", d, 10)[0], "masks": masks}


def bitfield_rgb(h):
    """Decodes an uncompressed 16- or 32-bit bitfield picture with numpy; rows top first."""
    w, rows, bc = h["width"], abs(h["height"]), h["bits"]
    stride = (w * bc + 31) // 32 * 4
    raw = np.frombuffer(h["data"], dtype=np.uint8, count=stride * rows, offset=h["offset"]).reshape(rows, stride)
    if bc == 16:
        words = raw[:, :2 * w].copy().view("<u2").astype(np.uint64)
    else:
        words = raw[:, :4 * w].copy().view("<u4").astype(np.uint64)
    out = np.zeros((rows, w, 3), dtype=np.int64)
    for channel, mask in enumerate(h["masks"]):  # red, green, blue
        shift = (mask & -mask).bit_length() - 1
        top = mask >> shift
        out[:, :, channel] = ((words & mask) >> shift) * 255 // top
    if h["height"] > 0:
        out = out[::-1]
    return out


def palette(h):
    """Palette entries as (r, g, b) rows, as many as the file holds for an indexed picture."""
    d, size, bits = h["data"], h["size"], h["bits"]
    entry = 3 if size == 12 else 4
    start = 14 + size
    count = 1 << bits
    if size != 12:
        used = struct.unpack_from("<I", d, 46)[0] if size >= 36 else 0
        if used:
            count = min(used, count)
    count = min(count, (h["offset"] - start) // entry)
    pal = np.frombuffer(d, dtype=np.uint8, count=count * entry, offset=start).reshape(count, entry)
    return pal[:, 2::-1].astype(np.int64)


def indexed(h):
    """Palette indices of an uncompressed 1- to 8-bit picture, rows top first."""
    w, rows, bits = h["width"], abs(h["height"]), h["bits"]
    stride = (w * bits + 31) // 32 * 4
    raw = np.frombuffer(h["data"], dtype=np.uint8, count=stride * rows, offset=h["offset"]).reshape(rows, stride)
    bitplane = np.unpackbits(raw, axis=1)[:, :w * bits].reshape(rows, w, bits)
    idx = (bitplane.astype(np.int64) << np.arange(bits - 1, -1, -1)).sum(axis=2)
    return idx[::-1] if h["height"] > 0 else idx


def rle_indices(h):
    """Palette indices of an RLE4 or RLE8 picture, rows top first: a decoder of the stream
    written for the tests, apart from the library's. Pixels the stream skips (delta, end of
    line, end of bitmap) are index 0; a run past a row's end is clipped there."""
    d, w, rows = h["data"], h["width"], abs(h["height"])
    four = h["compression"] == 2
    idx = np.zeros((rows, w), dtype=np.int64)
    pos, x, y = h["offset"], 0, 0  # y counts stored rows, bottom first

    def put(value):
        nonlocal x
        if x < w:
            idx[y, x] = value
        x += 1

    while pos + 1 < len(d):
        count, value = d[pos], d[pos + 1]
        pos += 2
        if count:  # a run: one index, or two alternating nibbles
            for k in range(count):
                put(((value >> 4) if k % 2 == 0 else (value & 15)) if four else value)
        elif value == 0:  # end of line
            x, y = 0, y + 1
        elif value == 1:  # end of bitmap
            break
        elif value == 2:  # delta
            x, y = x + d[pos], y + d[pos + 1]
            pos += 2
        else:  # absolute: `value` indices, padded to a 16-bit word
            size = (value + 1) // 2 if four else value
            for k in range(value):
                byte = d[pos + (k // 2 if four else k)]
                put(((byte >> 4) if k % 2 == 0 else (byte & 15)) if four else byte)
            pos += size + (size & 1)
        assert y < rows or (y == rows and x == 0), "the RLE stream writes past the last row"
    return idx[::-1]


# RLE pictures whose reference is the test's decoder alone, ImageMagick giving no pixels.
rle_without_peer = []


def magick_rgb(path, h):
    """ImageMagick's decoding, or None where it gives no pixels: how it treats a stream that
    ends early differs between its releases (some decode such pictures with a warning, newer
    ones refuse them)."""
    out = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"], capture_output=True).stdout
    if len(out) != abs(h["height"]) * h["width"] * 3:
        return None
    return np.frombuffer(out, dtype=np.uint8).reshape(abs(h["height"]), h["width"], 3).astype(np.int64)


def colours_to_gray(idx, pal):
    sums = np.zeros(max(len(pal), int(idx.max(initial=0)) + 1), dtype=np.int64)
    sums[:len(pal)] = pal.sum(axis=1) // 3  # an index past the palette is black
    return sums[idx]


def pillow_gray(path, bits):
    im = Image.open(path)
    im.load()
    if bits == 8:
        assert im.mode in ("P", "L"), im.mode
        return np.array(im).astype(np.int64)
    return np.array(im.convert("RGB")).astype(np.int64).sum(axis=2) // 3


def expected_gray(path):
    """Gray levels, rows top first: the index for 8-bit pictures, else (b + g + r) // 3.

    RLE pictures are decoded by the test's own RLE decoder, checked against ImageMagick wherever
    ImageMagick decodes the file (Pillow 9.4 misplaces RLE deltas and RLE4 runs); uncompressed
    indexed and bitfield pictures by numpy, checked against Pillow wherever Pillow reads the
    file; everything else by Pillow.
    """
    h = header(path)
    if h["compression"] in (1, 2) and h["size"] != 12:
        idx = rle_indices(h)
        pal = palette(h)
        rgb = magick_rgb(path, h)
        if rgb is None:
            rle_without_peer.append(os.path.basename(path))
        else:
            padded = np.zeros((max(len(pal), int(idx.max(initial=0)) + 1), 3), dtype=np.int64)
            padded[:len(pal)] = pal  # an index past the palette is black
            assert np.array_equal(padded[idx], rgb), "the RLE decoding and ImageMagick's disagree"
        return idx if h["bits"] == 8 else colours_to_gray(idx, pal)
    if h["bits"] <= 8:
        idx = indexed(h)
        gray = idx if h["bits"] == 8 else colours_to_gray(idx, palette(h))
    elif h["masks"] is not None:
        gray = bitfield_rgb(h).sum(axis=2) // 3
    else:
        return pillow_gray(path, h["bits"])
    try:
        cross = pillow_gray(path, h["bits"])
    except (OSError, ValueError):
        return gray  # Pillow does not read this variant
    assert np.array_equal(cross, gray), "numpy and Pillow decodings disagree"
    return gray


def dither(gray, bottom_up):
    """0/255 for a gray plane given top row first; the pattern starts at the first stored row."""
    rows, w = gray.shape
    ys = np.arange(rows)
    stored = (rows - 1 - ys) if bottom_up else ys
    xs = np.arange(w)
    thr = MATRIX[(xs % 8)[None, :], (stored % 8)[:, None]]
    return np.where((gray >> 2) > thr, 255, 0).astype(np.uint8)


def output_pixels(path):
    """The library's output read by Pillow, with its format checked."""
    d = open(path, "rb").read()
    assert d[:2] == b"BM"
    off, = struct.unpack_from("<I", d, 10)
    hsize, w, hh, planes, bc, comp, simg = struct.unpack_from("<IiiHHII", d, 14)
    assert (hsize, bc, comp, off) == (40, 8, 0, 1078), (hsize, bc, comp, off)
    stride = (w + 3) // 4 * 4
    assert simg == stride * abs(hh) and len(d) == 1078 + simg == struct.unpack_from("<I", d, 2)[0]
    pal = np.frombuffer(d, dtype=np.uint8, count=1024, offset=54).reshape(256, 4)
    assert (pal[:, 0] == np.arange(256)).all() and (pal[:, 1] == pal[:, 0]).all() and (pal[:, 2] == pal[:, 0]).all()
    im = Image.open(path)
    px = np.array(im.convert("L") if im.mode != "L" else im)
    assert set(np.unique(px)) <= {0, 255}
    return px, hh


def report(total, failures):
    """Prints the failures and the "N passed, M failed" line CTest reads; the exit code."""
    for f in failures:
        print("FAIL", f)
    print(f"{total - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


class Checks:
    """A test script's checks: check(cond, what) counts one and keeps `what` when it fails;
    report() prints them as report() does and gives the exit code."""

    def __init__(self):
        self.total = 0
        self.failures = []

    def __call__(self, cond, what):
        self.total += 1
        if not cond:
            self.failures.append(what)

    def report(self):
        return report(self.total, self.failures)
