"""Pictures built byte by byte from the formats' definitions, for the hostile set, the fuzz
seeds and the tests: JPEG markers and scans, TIFF directories (old-style JPEG included, which
no tool at hand writes) and PNG chunks. Deterministic; nothing here decodes."""
import struct
import zlib

# --- JPEG, marker by marker


def segment(marker, payload):
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def dqt():
    return segment(0xDB, b"\x00" + b"\x01" * 64)


def sof(progressive, width, height, components):
    body = struct.pack(">BHHB", 8, height, width, components)
    for c in range(components):
        body += bytes([c + 1, 0x11, 0])
    return segment(0xC2 if progressive else 0xC0, body)


def dht(table_class, table_id, codes):
    """A Huffman table from {symbol: code length}, in the order given."""
    counts = [0] * 16
    for length in codes.values():
        counts[length - 1] += 1
    return segment(0xC4, bytes([table_class << 4 | table_id]) + bytes(counts) + bytes(codes))


# DC: symbol 0 (a zero difference) is the one-bit code 0. AC: EOB14 (a run of 2^14 + 14 bits
# of empty blocks) is the one-bit code 0; 0x01 is there so that the table is not degenerate.
TABLES = dht(0, 0, {0x00: 1, 0x01: 2}) + dht(1, 0, {0xE0: 1, 0x01: 2})


def sos(component, ss, se, ah, al):
    return segment(0xDA, bytes([1, component, 0x00, ss, se, ah << 4 | al]))


def pad_bits(bits):
    bits += "1" * (-len(bits) % 8)
    out = bytearray(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return bytes(out).replace(b"\xff", b"\xff\x00")


def blocks_of(width, height):
    return ((width + 7) // 8) * ((height + 7) // 8)


def empty_dc_scan(component, blocks):
    return sos(component, 0, 0, 0, 0) + pad_bits("0" * blocks)


def empty_ac_scan(component, blocks, ss, se, ah, al):
    """Every block's coefficients ss..se zero, as runs of 16384 empty blocks (EOB14, extra 0)."""
    runs, rest = divmod(blocks, 16384)
    bits = "0" + "0" * 14
    data = bits * runs
    if rest:
        data += "0" + format(rest - 16384 if rest >= 16384 else 0, "014b")  # never reached for our sizes
    return sos(component, ss, se, ah, al) + pad_bits(data)


def valid_progression(blocks, count):
    """`count` scans after the DC scan that libjpeg accepts as a progression: one coefficient at a
    time, its bits from the 13th down, all of them zero."""
    scans = []
    for k in range(1, 64):
        scans.append((k, k, 0, 13))
        scans += [(k, k, a, a - 1) for a in range(13, 0, -1)]
    return b"".join(empty_ac_scan(1, blocks, *s) for s in scans[:count])


def jpeg(progressive, width, height, components, body, comment_bytes=0):
    com = b""
    while comment_bytes > 0:
        n = min(comment_bytes, 65533)
        com += segment(0xFE, b"\0" * n)
        comment_bytes -= n + 4
    return b"\xff\xd8" + dqt() + sof(progressive, width, height, components) + com + TABLES + body + b"\xff\xd9"


def progressive_empty_scans(width, height, scans, components=1):
    """SOF2 and then scans that carry no entropy data at all, 10 bytes each."""
    return jpeg(True, width, height, components, sos(1, 1, 63, 0, 0) * scans)


def progressive_valid_scans(width, height, scans):
    blocks = blocks_of(width, height)
    return jpeg(True, width, height, 1, empty_dc_scan(1, blocks) + valid_progression(blocks, scans))


# --- TIFF, little-endian, classic


SHORT, LONG, RATIONAL = 3, 4, 5


def tiff(width, height, tags, data):
    """A one-directory TIFF: `tags` is {tag: (type, values)}; values given as the string
    "DATA" (a list of offsets from the start of each chunk in `data`) are filled in."""
    header = 8
    blob_at = header
    blob = b"".join(data)
    offsets = []
    at = blob_at
    for chunk in data:
        offsets.append(at)
        at += len(chunk)
    tags = dict(tags)
    tags.setdefault(256, (LONG, [width]))
    tags.setdefault(257, (LONG, [height]))
    ifd_at = at + (at & 1)
    entries = sorted(tags.items())
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    extra = b""
    ifd = struct.pack("<H", len(entries))
    for tag, (kind, values) in entries:
        if values == "DATA":
            values = offsets
        if kind == RATIONAL:
            raw = b"".join(struct.pack("<II", n, d) for n, d in values)
        else:
            raw = b"".join(struct.pack("<H" if kind == SHORT else "<I", v) for v in values)
        count = len(values)
        if len(raw) <= 4:
            field = raw.ljust(4, b"\0")
        else:
            field = struct.pack("<I", extra_at + len(extra))
            extra += raw + b"\0" * (len(raw) & 1)
        ifd += struct.pack("<HHI", tag, kind, count) + field
    ifd += b"\0\0\0\0"
    out = b"II*\0" + struct.pack("<I", ifd_at) + blob + b"\0" * (ifd_at - at) + ifd + extra
    return out


def stripped(width, height, strips, rows_per_strip, bits=(8,), photometric=1, compression=1, extra=None):
    tags = {258: (SHORT, list(bits)), 259: (SHORT, [compression]), 262: (SHORT, [photometric]),
            273: (LONG, "DATA"), 277: (SHORT, [len(bits)]), 278: (LONG, [rows_per_strip]),
            279: (LONG, [len(s) for s in strips]), 284: (SHORT, [1])}
    tags.update(extra or {})
    return tiff(width, height, tags, strips)


def deflate_zeros(n):
    z = zlib.compressobj(9)
    out = b""
    block = b"\0" * (1 << 20)
    while n > 0:
        take = min(n, len(block))
        out += z.compress(block[:take])
        n -= take
    return out + z.flush()


def single_strip_deflate(width, height):
    return stripped(width, height, [deflate_zeros(width * height)], height, compression=8)


def wide_rgb(width, height):
    return stripped(width, height, [deflate_zeros(width * height * 3)], height, bits=(8, 8, 8), photometric=2,
                    compression=8)


def huge_tiles(width, height, tile_width, tile_length):
    """RGBA tiles far larger than the picture, whose data is a few bytes of deflate."""
    data = [zlib.compress(b"\0" * 64)]
    tags = {258: (SHORT, [8, 8, 8, 8]), 259: (SHORT, [8]), 262: (SHORT, [2]), 277: (SHORT, [4]),
            284: (SHORT, [1]), 338: (SHORT, [2]), 322: (LONG, [tile_width]), 323: (LONG, [tile_length]),
            324: (LONG, "DATA"), 325: (LONG, [len(data[0])])}
    return tiff(width, height, tags, data)


def many_samples(width, height, samples):
    """RGB with `samples` 16-bit samples a pixel (the rest unspecified extras), no data behind it."""
    data = [zlib.compress(b"\0" * 16)]
    return stripped(width, height, data, height, bits=(16,) * samples, photometric=2, compression=8,
                    extra={338: (SHORT, [0] * (samples - 3))})


def planar(width, height, samples, photometric, extras):
    """8-bit samples in planes apart (one strip each), with the extra samples' kinds given (None:
    no ExtraSamples tag), whether or not they agree with the count of samples."""
    strips = [bytes((x * 16 + y * 40 + 80 * k) & 255 for y in range(height) for x in range(width)) for k in range(samples)]
    tags = {284: (SHORT, [2]), 279: (LONG, [width * height] * samples)}
    if extras is not None:
        tags[338] = (SHORT, list(extras))
    return stripped(width, height, strips, height, bits=(8,) * samples, photometric=photometric, extra=tags)


def jpeg_in_tiff(width, height, stream):
    return stripped(width, height, [stream], height, compression=7, photometric=1)


def tiles_sharing_one_stream(width, height, tile, stream):
    """Gray JPEG tiles of tile x tile, every one of them the same stream stored once."""
    n = -(-width // tile) * -(-height // tile)
    tags = {258: (SHORT, [8]), 259: (SHORT, [7]), 262: (SHORT, [1]), 277: (SHORT, [1]), 284: (SHORT, [1]),
            322: (LONG, [tile]), 323: (LONG, [tile]), 324: (LONG, [8] * n), 325: (LONG, [len(stream)] * n)}
    return tiff(width, height, tags, [stream])


# --- PNG


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def interlaced_zeros(width, height, colour_type=6, depth=16):
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    row_bytes = lambda w: (w * channels * depth + 7) // 8  # noqa: E731
    z = zlib.compressobj(9)
    data = b""
    for x0, y0, dx, dy in ADAM7:
        w = (width - x0 + dx - 1) // dx
        h = (height - y0 + dy - 1) // dy
        if w == 0 or h == 0:
            continue
        row = b"\0" * (1 + row_bytes(w))
        for _ in range(h):
            data += z.compress(row)
    data += z.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", data) + png_chunk(b"IEND", b"")


def ojpeg_tiff(stream, width, height, tiled=False, subsampling=(2, 2), rows_per_strip=None):
    """An old-style JPEG (compression 6) YCbCr TIFF around one JPEG interchange stream, as
    scanners and cameras of the 1990s wrote them: JPEGInterchangeFormat points at the whole
    stream, and the one strip (or tile) at the same bytes."""
    extra = {530: (SHORT, list(subsampling)), 513: (LONG, "DATA"), 514: (LONG, [len(stream)]),
             262: (SHORT, [6]), 259: (SHORT, [6]), 258: (SHORT, [8, 8, 8]), 277: (SHORT, [3]), 284: (SHORT, [1])}
    if tiled:
        tile_w, tile_l = -(-width // 16) * 16, -(-height // 16) * 16
        extra.update({322: (LONG, [tile_w]), 323: (LONG, [tile_l]), 324: (LONG, "DATA"), 325: (LONG, [len(stream)])})
    else:
        extra.update({273: (LONG, "DATA"), 278: (LONG, [rows_per_strip or height]), 279: (LONG, [len(stream)])})
    return tiff(width, height, extra, [stream])


def ycbcr_tiff(rgb, subsampling=(2, 2), rows_per_strip=None):
    """Uncompressed YCbCr in strips, subsampled: each data unit is h x v luma samples then Cb
    and Cr (TIFF 6.0, section 21), from an (H, W, 3) uint8 numpy array whose sides are
    multiples of the subsampling."""
    import numpy as np
    h, v = subsampling
    rows, cols = rgb.shape[:2]
    f = rgb.astype(np.float64)
    y = 0.299 * f[..., 0] + 0.587 * f[..., 1] + 0.114 * f[..., 2]
    cb = (f[..., 2] - y) / 1.772 + 128
    cr = (f[..., 0] - y) / 1.402 + 128
    q = lambda a: np.clip(np.rint(a), 0, 255).astype(np.uint8)  # noqa: E731

    def units(r0, r1):
        out = bytearray()
        for r in range(r0, r1, v):
            for c in range(0, cols, h):
                out += q(y[r:r + v, c:c + h]).tobytes()
                out.append(int(q(cb[r:r + v, c:c + h].mean())))
                out.append(int(q(cr[r:r + v, c:c + h].mean())))
        return bytes(out)

    rps = rows_per_strip or rows
    chunks = [units(r0, min(rows, r0 + rps)) for r0 in range(0, rows, rps)]
    tags = {530: (SHORT, [h, v]), 262: (SHORT, [6]), 259: (SHORT, [1]), 258: (SHORT, [8, 8, 8]), 277: (SHORT, [3]),
            284: (SHORT, [1]), 273: (LONG, "DATA"), 278: (LONG, [rps]), 279: (LONG, [len(c) for c in chunks])}
    return tiff(cols, rows, tags, chunks)


def gray_png(width, height, between=b"", end=None):
    """An 8-bit gray gradient, its image data in two chunks with `between` (chunks) between
    them; `end` in place of the IEND chunk (b"": none)."""
    raw = b"".join(b"\0" + bytes((x * 255 // max(width - 1, 1) + y) & 255 for x in range(width)) for y in range(height))
    data = zlib.compress(raw, 9)
    half = len(data) // 2
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", data[:half]) + between +
            png_chunk(b"IDAT", data[half:]) + (png_chunk(b"IEND", b"") if end is None else end))
