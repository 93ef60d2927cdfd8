"""A photo to a device with Pillow, as a user of it would write the job:

    pillow_device.py cover W H IN OUT            ImageOps.exif_transpose, ImageOps.fit, convert("1")
    pillow_device.py cover W H IN OUT COLOURS    the same, then quantize to exactly those colours
                                                 (#rrggbb,...) with Floyd-Steinberg
    pillow_device.py receipt W OUT_DIR IN...     the same to W pixels wide, each picture, on every core

convert("1") is Pillow's Floyd-Steinberg dither."""
import multiprocessing
import os
import sys

from PIL import Image, ImageOps


def cover(src, dst, w, h, colour_list=None):
    with Image.open(src) as im:
        fitted = ImageOps.fit(ImageOps.exif_transpose(im), (w, h), Image.Resampling.LANCZOS)
        if colour_list is None:
            fitted.convert("1").save(dst)
            return
        colours = [int(c.lstrip("#"), 16) for c in colour_list.split(",")]
        flat = [v for c in colours for v in (c >> 16, c >> 8 & 255, c & 255)]
        palette = Image.new("P", (1, 1))
        # the remaining entries repeat the first colour, so that no other colour can be chosen
        palette.putpalette(flat + flat[:3] * (256 - len(colours)))
        fitted.convert("RGB").quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG).save(dst)


def receipt(job):
    src, out_dir, w = job
    with Image.open(src) as im:
        im = ImageOps.exif_transpose(im)
        im = im.resize((w, max(1, round(im.height * w / im.width))), Image.Resampling.LANCZOS)
        name = os.path.splitext(os.path.basename(src))[0] + ".png"
        im.convert("1").save(os.path.join(out_dir, name))


if __name__ == "__main__":
    if sys.argv[1] == "cover":
        cover(sys.argv[4], sys.argv[5], int(sys.argv[2]), int(sys.argv[3]), sys.argv[6] if len(sys.argv) > 6 else None)
    else:
        width, out_dir, inputs = int(sys.argv[2]), sys.argv[3], sys.argv[4:]
        with multiprocessing.Pool() as pool:
            pool.map(receipt, [(src, out_dir, width) for src in inputs], chunksize=4)
