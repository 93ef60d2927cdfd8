"""Writes small seed pictures for the reader fuzz targets with Pillow: PNG, JPEG, TIFF and PNM
in their colour types, depths and compressions, and the layouts only handmade files have
(old-style JPEG TIFFs, subsampled YCbCr, JPEG data that ends early), into OUTDIR/png, jpeg,
tiff and pnm.
Usage: make_format_seeds.py OUTDIR  (deterministic)"""
import io
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import handmade  # noqa: E402


def save(im, fmt, **params):
    buf = io.BytesIO()
    im.save(buf, fmt, **params)
    return buf.getvalue()


def main(out):
    rng = np.random.default_rng(3)
    rgb = Image.fromarray(rng.integers(0, 256, size=(13, 17, 3), dtype=np.uint8))
    rgba = Image.fromarray(rng.integers(0, 256, size=(9, 11, 4), dtype=np.uint8), "RGBA")
    gray16 = Image.fromarray(rng.integers(0, 65536, size=(7, 5), dtype=np.uint16))
    seeds = {
        "png": {"rgb": save(rgb, "PNG"), "gray": save(rgb.convert("L"), "PNG"), "bw": save(rgb.convert("1"), "PNG"),
                "la": save(rgba.convert("LA"), "PNG"), "rgba": save(rgba, "PNG"), "pal": save(rgb.quantize(7), "PNG"),
                "pal-trns": save(rgba.quantize(5), "PNG"), "gray16": save(gray16, "PNG"),
                "pal4": save(rgb.quantize(16), "PNG", bits=4)},
        "jpeg": {"base": save(rgb, "JPEG", quality=80), "prog": save(rgb, "JPEG", progressive=True),
                 "gray": save(rgb.convert("L"), "JPEG"), "cmyk": save(rgb.convert("CMYK"), "JPEG"),
                 "444": save(rgb, "JPEG", subsampling=0)},
        "tiff": {"raw": save(rgb, "TIFF"), "lzw": save(rgb, "TIFF", compression="tiff_lzw"),
                 "zip": save(rgb.convert("L"), "TIFF", compression="tiff_adobe_deflate"),
                 "packbits": save(rgb, "TIFF", compression="packbits"), "jpeg": save(rgb, "TIFF", compression="jpeg"),
                 "g4": save(rgb.convert("1"), "TIFF", compression="group4"),
                 "g3": save(rgb.convert("1"), "TIFF", compression="group3"), "pal": save(rgb.quantize(9), "TIFF"),
                 "rgba": save(rgba, "TIFF"), "gray16": save(gray16, "TIFF")},
        "pnm": {"p4": save(rgb.convert("1"), "PPM"), "p5": save(rgb.convert("L"), "PPM"), "p6": save(rgb, "PPM"),
                "p1": b"P1\n# c\n3 2\n1 0 1\n0 1 0\n", "p2": b"P2\n2 2\n65535\n0 100\n65535 7\n",
                "p3": b"P3\n1 2\n15\n1 2 3 15 15 0\n",
                "p7": b"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x10\x80\xff\x00",
                "p6-16": b"P6 1 1 65535\n\x12\x34\x56\x78\x9a\xbc"},
    }
    small = rng.integers(0, 256, size=(16, 24, 3), dtype=np.uint8)
    seeds["tiff"].update({
        "ojpeg-strip": handmade.ojpeg_tiff(save(Image.fromarray(small), "JPEG", subsampling=2), 24, 16),
        "ojpeg-tile": handmade.ojpeg_tiff(save(Image.fromarray(small[:, :16]), "JPEG", subsampling=2), 13, 11, tiled=True),
        "ycbcr-22": handmade.ycbcr_tiff(small, (2, 2), rows_per_strip=4),
        "ycbcr-41": handmade.ycbcr_tiff(small, (4, 1)),
        "jpeg-progressive": handmade.jpeg_in_tiff(64, 64, handmade.progressive_valid_scans(64, 64, 5)),
        "tiles-beyond-the-picture": handmade.huge_tiles(16, 16, 256, 64),
        "single-strip": handmade.single_strip_deflate(16, 256),
    })
    seeds["jpeg"].update({
        "progressive-scans": handmade.progressive_valid_scans(64, 64, 12),
        "progressive-no-data": handmade.progressive_empty_scans(64, 64, 3, components=4),
    })
    seeds["png"]["interlaced-rgba16"] = handmade.interlaced_zeros(33, 17)
    for fmt, files in seeds.items():
        os.makedirs(os.path.join(out, fmt), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(out, fmt, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
