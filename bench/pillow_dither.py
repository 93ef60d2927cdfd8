"""The same job with Pillow and numpy, as a user might write it: pillow_dither.py IN OUT"""
import sys

import numpy as np
from PIL import Image

M = np.array([[0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26],
              [12, 44, 4, 36, 14, 46, 6, 38], [60, 28, 52, 20, 62, 30, 54, 22],
              [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
              [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21]], dtype=np.uint8)

im = Image.open(sys.argv[1])
if im.mode in ("P", "L"):
    gray = np.asarray(im)
else:
    rgb = np.asarray(im.convert("RGB"), dtype=np.uint16)
    gray = (rgb.sum(axis=2, dtype=np.uint16) // 3).astype(np.uint8)
h, w = gray.shape
stored = (h - 1 - np.arange(h)) % 8          # bottom-up: the pattern starts at the last row shown
thr = M[(np.arange(w) % 8)[None, :], stored[:, None]]
out = np.where((gray >> 2) > thr, 255, 0).astype(np.uint8)
Image.fromarray(out, "L").save(sys.argv[2])
