#!/usr/bin/python3
"""compare.py OURS.raw REFERENCE.raw W H CHANNELS: how far two 8-bit sRGB results are apart, as
8-bit sRGB values and as linear light (in 1/255 of white: near black one sRGB step is a tiny
change of light), over the whole picture and away from the 3-pixel border, where the libraries'
edge rules differ."""
import sys

import numpy as np

a_path, b_path, w, h, c = sys.argv[1:6]
w, h, c = int(w), int(h), int(c)
a = np.fromfile(a_path, np.uint8).reshape(h, w, c).astype(np.int32)
b = np.fromfile(b_path, np.uint8).reshape(h, w, c).astype(np.int32)


def linear(v):
    v = v / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4) * 255.0


d = np.abs(a - b)
dl = np.abs(linear(a) - linear(b))
inner = d[3:-3, 3:-3]
print(f"sRGB max {d.max()}, mean {d.mean():.3f}, >1: {100.0 * (d > 1).mean():.2f} %, inner max {inner.max()}; "
      f"linear max {dl.max():.2f}, inner max {dl[3:-3, 3:-3].max():.2f}")
