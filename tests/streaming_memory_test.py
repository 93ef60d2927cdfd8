"""Peak memory of pictures that stream: a 200-megapixel 8-bit BMP (20000 x 10000, written here
with numpy) through the tool with the ordered dither and with Floyd-Steinberg, and through the
module, each within 32 MiB of resident memory (measured, not timed); and a 300-megapixel RLE
picture, beyond the module's limit, that the engine takes; and a photo its EXIF orientation
turns, which is held whole once (gray, or in colour for a palette), not again to be turned.
Skipped with a message where the disk lacks the space.
Usage: streaming_memory_test.py BMPDITHER MODULE_PROBE WORKDIR"""
import os
import shutil
import struct
import subprocess
import sys

SKIP = 77
LIMIT = 32 << 20
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def peak_rss(argv):
    """Runs argv; its exit status, its peak resident memory in bytes (from wait4) and what it
    said on standard error."""
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_maxrss * 1024, err.decode(errors="replace")


def gray8(path, width, height):
    """A 256-gray 8-bit BMP, bottom-up: a gradient across and down with grain, written a block
    of rows at a time."""
    import numpy as np
    palette = b"".join(bytes((k, k, k, 0)) for k in range(256))
    offset = 14 + 40 + len(palette)
    row = (width + 3) // 4 * 4
    rng = np.random.default_rng(5)
    across = np.linspace(0, 160, width)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + row * height, 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, row * height, 2835, 2835, 256, 0))
        f.write(palette)
        for y0 in range(0, height, 500):
            n = min(500, height - y0)
            down = np.linspace(y0, y0 + n - 1, n)[:, None] * 80 / height
            block = np.zeros((n, row), np.uint8)
            block[:, :width] = np.clip(across[None, :] + down + rng.integers(0, 16, (n, width)), 0, 255)
            f.write(block.tobytes())


def rle8(path, width, height):
    """A 256-gray RLE8 picture whose stream backs its pixels under the bomb rule (1024 pixels
    a byte): each row runs of 255 pixels whose grays climb across it and down the picture."""
    runs = (width + 254) // 255
    data = b"".join(bytes(b for i in range(runs) for b in (255, (y * 255 // height + 9 * i) & 255)) + b"\0\0"
                    for y in range(height)) + b"\0\1"
    palette = b"".join(bytes((k, k, k, 0)) for k in range(256))
    offset = 14 + 40 + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 256, 0))
        f.write(palette + data)


def turned_jpeg(path, width, height):
    """A colour JPEG of width x height stored, shown turned a quarter clockwise (EXIF 6)."""
    import numpy as np
    from PIL import Image
    y, x = np.mgrid[0:height, 0:width]
    rgb = np.stack([x * 255 // width, y * 255 // height, (x + y) * 255 // (width + height)], axis=2).astype(np.uint8)
    exif = Image.Exif()
    exif[0x0112] = 6
    Image.fromarray(rgb).save(path, quality=90, exif=exif)


def held_whole_once(tool, work):
    width, height = 6000, 4000
    src, out = os.path.join(work, "turned.jpg"), os.path.join(work, "turned.png")
    make("turned", src, width, height)
    for name, args, plane in (("gray levels", ["-l", "4"], width * height), ("a palette", ["-c", "bwr"], 3 * width * height)):
        code, rss, err = peak_rss([tool, *args, src, out])
        print(f"tool, {width} x {height} JPEG turned by EXIF, {name}: peak RSS {rss / 2**20:.1f} MiB")
        check(code == 0, f"turned JPEG, {name}: exit {code}: {err}")
        # beside the plane: the decoders' bands (several decoders, two bands of 32 rows each,
        # some 4.6 MiB at this width, as for an upright photo), the queues and the halftone; a
        # second plane would be 23 MiB or more
        check(rss <= plane + (20 << 20), f"turned JPEG, {name}: peak RSS {rss / 2**20:.1f} MiB, more than its plane "
              f"({plane / 2**20:.1f} MiB) and 20 MiB")
    os.remove(src)


def make(kind, path, width, height):
    """Writes a picture in a process of its own: a process's peak memory counts that of the
    process it was forked from, so the one that measures stays small."""
    subprocess.run([sys.executable, __file__, "--make", kind, path, str(width), str(height)], check=True)


def main():
    if sys.argv[1] == "--make":
        kind, path, width, height = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
        {"gray8": gray8, "rle8": rle8, "turned": turned_jpeg}[kind](path, width, height)
        return 0
    tool, probe, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    width, height = 20000, 10000
    need = 3 * width * height + (64 << 20)  # the input, an output and room to spare
    free = shutil.disk_usage(work).free
    if free < need:
        print(f"SKIP: {need >> 20} MiB of disk needed in {work}, {free >> 20} MiB free")
        return SKIP
    try:
        src = os.path.join(work, "poster.bmp")
        make("gray8", src, width, height)
        out = os.path.join(work, "out.bmp")
        runs = [("tool, bayer8", [tool, src, out]),
                ("tool, floyd-steinberg", [tool, "-m", "floyd-steinberg", src, out]),
                ("module", [probe, src, out, "1"])]
        for name, argv in runs:
            code, rss, err = peak_rss(argv)
            print(f"{name}: peak RSS {rss / 2**20:.1f} MiB")
            check(code == 0, f"{name}: exit {code}: {err}")
            check(rss <= LIMIT, f"{name}: peak RSS {rss / 2**20:.1f} MiB, more than {LIMIT >> 20} MiB")
            check(os.path.getsize(out) == 1078 + width * height, f"{name}: output of {os.path.getsize(out)} bytes")
            with open(out, "rb") as f:
                f.seek(1078 + (height // 2) * width)
                row = f.read(width)
            check(set(row) <= {0, 255} and len(set(row)) == 2, f"{name}: a middle row is not black and white")
        os.remove(src)
        os.remove(out)

        # Past the module's 268,435,456 pixels, within the engine's 4,294,967,296: streamed.
        big_w, big_h = 30000, 10000
        rle = os.path.join(work, "poster-rle.bmp")
        make("rle8", rle, big_w, big_h)
        out = os.path.join(work, "poster-rle.bmp.out.bmp")
        code, rss, err = peak_rss([tool, "-d", "1", rle, out])
        print(f"tool, {big_w} x {big_h} RLE8 to a 1-bit BMP: peak RSS {rss / 2**20:.1f} MiB")
        size = os.path.getsize(out) if os.path.exists(out) else None
        check(code == 0 and size == 62 + (big_w + 31) // 32 * 4 * big_h, f"RLE8 {big_w} x {big_h}: exit {code}, {size} bytes: {err}")
        check(rss <= LIMIT, f"RLE8 {big_w} x {big_h}: peak RSS {rss / 2**20:.1f} MiB")
        r = subprocess.run([probe, rle, os.path.join(work, "module.bmp"), "1"], capture_output=True)
        check(r.stdout.decode().startswith("5 "), f"the module takes {big_w} x {big_h}: {r.stdout!r}")
        os.remove(rle)
        held_whole_once(tool, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
