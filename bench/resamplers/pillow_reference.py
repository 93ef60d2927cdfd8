#!/usr/bin/python3
"""Pillow's resize in linear light, the yardstick of the resampler comparison.

    pillow_reference.py IN.raw W H CHANNELS OUT_W OUT_H FILTER OUT.raw [TOP,HEIGHT]

IN.raw holds W x H pixels of CHANNELS 8-bit sRGB samples. Every channel is decoded to linear
light in float, resized by Pillow (mode "F") with FILTER (lanczos, bicubic, box, nearest) and
encoded back to 8-bit sRGB, rounded; with TOP,HEIGHT only that band of rows (fractional, as
ImageOps.fit's box) is resized. Prints the resize time (median of 3 runs).
"""
import sys
import time

import numpy as np
from PIL import Image


def to_linear(v):
    v = v / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def to_srgb(lin):
    lin = np.clip(lin, 0.0, 1.0)
    v = np.where(lin <= 0.0031308, lin * 12.92, 1.055 * lin ** (1 / 2.4) - 0.055)
    return np.clip(np.floor(v * 255.0 + 0.5), 0, 255).astype(np.uint8)


def main():
    src, w, h, c, ow, oh, name, out = sys.argv[1:9]
    top, height = (float(v) for v in sys.argv[9].split(",")) if len(sys.argv) > 9 else (0.0, float(sys.argv[3]))
    w, h, c, ow, oh = int(w), int(h), int(c), int(ow), int(oh)
    flt = {"lanczos": Image.LANCZOS, "bicubic": Image.BICUBIC, "box": Image.BOX, "nearest": Image.NEAREST}[name]
    pixels = np.fromfile(src, np.uint8).reshape(h, w, c)
    lut = to_linear(np.arange(256, dtype=np.float64)).astype(np.float32)
    planes = [Image.fromarray(lut[pixels[:, :, k]], "F") for k in range(c)]
    times = []
    for _ in range(3):
        t = time.perf_counter()
        resized = [p.resize((ow, oh), flt, box=(0, top, w, top + height)) for p in planes]
        times.append(time.perf_counter() - t)
    result = np.stack([to_srgb(np.asarray(p, np.float64)) for p in resized], axis=2)
    result.tofile(out)
    print(f"pillow {name}: {sorted(times)[1] * 1000:.1f} ms")


main()
