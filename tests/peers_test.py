"""Pictures written by Pillow and ImageMagick are dithered correctly, and the output reads
back in both. Usage: peers_test.py LIBRARY WORKDIR"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "python"))
import bmpref  # noqa: E402

CONVERT = "/usr/bin/convert"


def photo(w, h, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    base = np.stack([(x * 255 // max(w - 1, 1)), (y * 255 // max(h - 1, 1)), ((x + y) * 7) % 256], axis=2)
    return np.clip(base + rng.integers(-40, 40, (h, w, 3)), 0, 255).astype(np.uint8)


def pillow_cases(work):
    for w in range(1, 10):
        for h in (1, 7):
            p = os.path.join(work, f"pil-rgb-{w}x{h}.bmp")
            Image.fromarray(photo(w, h, w * 10 + h)).save(p)
            yield p
    rgb = photo(61, 23, 1)
    img = Image.fromarray(rgb)
    for mode, name in (("L", "gray"), ("1", "bilevel"), ("RGBA", "rgba")):
        p = os.path.join(work, f"pil-{name}.bmp")
        img.convert(mode).save(p)
        yield p
    p = os.path.join(work, "pil-palette.bmp")
    img.quantize(colors=200).save(p)
    yield p


def magick_cases(work):
    src = os.path.join(work, "source.png")
    Image.fromarray(photo(45, 30, 2)).save(src)
    # name: ImageMagick's options, and the (header size, bits, compression) they must give
    variants = {
        "im-default.bmp": ([], None),
        "im-bmp3.bmp": (["BMP3:"], (40, 24, 0)),
        "im-os2.bmp": (["BMP2:"], (12, 24, 0)),
        "im-palette.bmp": (["-type", "Palette", "-compress", "None", "BMP3:"], (40, 8, 0)),
        "im-rle8.bmp": (["-type", "Palette", "-compress", "RLE", "BMP3:"], (40, 8, 1)),
        "im-gray.bmp": (["-colorspace", "Gray", "-type", "Palette", "-compress", "None", "BMP3:"], (40, 8, 0)),
        "im-alpha.bmp": (["-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel"], None),
        "im-565.bmp": (["-define", "bmp:subtype=RGB565"], (None, 16, 3)),
    }
    for name, (args, layout) in variants.items():
        opts = [a for a in args if not a.endswith(":")]
        prefix = "".join(a for a in args if a.endswith(":"))
        out = os.path.join(work, name)
        subprocess.run([CONVERT, src, *opts, prefix + out], check=True)
        h = bmpref.header(out)
        got = (h["size"], h["bits"], h["compression"])
        if layout is not None and any(w is not None and w != g for w, g in zip(layout, got)):
            # another ImageMagick release may write another variant: say so, never count it
            print(f"SKIP {name}: this ImageMagick wrote (header, bits, compression) {got}, not {layout}")
            continue
        yield out


def main():
    lib = bmpref.Library(sys.argv[1])
    work = sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures, count = [], 0
    for src in list(pillow_cases(work)) + list(magick_cases(work)):
        count += 1
        name = os.path.basename(src)
        out = src[:-4] + "-dithered.bmp"
        code = lib.dither(src, out)
        if code != 999:
            failures.append(f"{name}: result {code}")
            continue
        try:
            got, height = bmpref.output_pixels(out)
            want = bmpref.dither(bmpref.expected_gray(src), bottom_up=height > 0)
            if not np.array_equal(got, want):
                failures.append(f"{name}: {int(np.sum(got != want))} pixels differ")
            # ImageMagick reads the output the same way.
            raw = subprocess.run([CONVERT, out, "-depth", "8", "gray:-"], capture_output=True, check=True).stdout
            if not np.array_equal(np.frombuffer(raw, dtype=np.uint8).reshape(got.shape), got):
                failures.append(f"{name}: ImageMagick reads the output differently")
        except Exception as e:
            failures.append(f"{name}: {type(e).__name__}: {e}")
    return bmpref.report(count, failures)


if __name__ == "__main__":
    sys.exit(main())
