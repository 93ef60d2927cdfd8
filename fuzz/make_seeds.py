"""Writes a damaged-file seed set for fuzzing and replay: for every BMP given, truncations
and header fields set to hostile values. Usage: make_seeds.py OUTDIR FILE...  (deterministic)"""
import os
import struct
import sys

HOSTILE_32 = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 65535]
FIELDS_32 = {"bfSize": 2, "bfOffBits": 10, "biSize": 14, "biWidth": 18, "biHeight": 22,
             "biCompression": 30, "biSizeImage": 34, "biClrUsed": 46}
FIELDS_16 = {"biPlanes": 26, "biBitCount": 28}


def variants(data):
    n = len(data)
    for cut in sorted({2, 13, 14, 17, 18, 30, 53, 54, 60, n // 3, n // 2, n - 7, n - 1}):
        if 0 < cut < n:
            yield f"cut{cut}", data[:cut]
    for name, at in FIELDS_32.items():
        if at + 4 <= n:
            for v in HOSTILE_32:
                yield f"{name}-{v:x}", data[:at] + struct.pack("<I", v) + data[at + 4:]
    for name, at in FIELDS_16.items():
        if at + 2 <= n:
            for v in (0, 3, 5, 64, 0xFFFF):
                yield f"{name}-{v}", data[:at] + struct.pack("<H", v) + data[at + 2:]
    # masks and RLE streams with every byte past the headers inverted in one place
    for at in (54, 58, 62, n - 4):
        if 0 <= at < n:
            yield f"flip{at}", data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    count = 0
    for path in sys.argv[2:]:
        if not os.path.isfile(path):  # an unmatched shell pattern
            continue
        data = open(path, "rb").read()
        base = os.path.splitext(os.path.basename(path))[0]
        for tag, blob in variants(data):
            with open(os.path.join(out, f"{base}-{tag}.bmp"), "wb") as f:
                f.write(blob)
            count += 1
    print(f"wrote {count} seeds to {out}")


if __name__ == "__main__":
    main()
