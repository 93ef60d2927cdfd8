"""Gray levels and palettes through the real bmpdither binary: every format's output read back
by Pillow and by netpbm with its palette, each pixel the native colour of the index the raw form
gives; the smallest exact form of each; --levels 2 and -c bw the bytes of the black-and-white
output; pictures their readers hold whole (an interlaced PNG, a JPEG or TIFF to be turned
upright) matched to colours as the same picture stored upright; --list-colors; and the usage
errors of bad SPECs and options (exit 2, the bad part named, nothing written).
Usage: palette_tool_test.py BMPDITHER WORKDIR"""
import io
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "python"))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python", "tests"))
import bmpref  # noqa: E402
import reference_palette as ref  # noqa: E402

check = bmpref.Checks()


def run(*args):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True, timeout=120)


def photo(w, h):
    rng = np.random.default_rng(3)
    y, x = np.mgrid[0:h, 0:w]
    base = np.stack([x * 255 // (w - 1), y * 255 // (h - 1), (x + 2 * y) * 255 // (w + 2 * h)], axis=2)
    return np.clip(base + rng.integers(-40, 41, (h, w, 3)), 0, 255).astype(np.uint8)


def decoded_by_netpbm(path):
    """The picture as netpbm's converters decode it, as RGB."""
    converter = {".png": ["pngtopam"], ".bmp": ["bmptopnm"], ".tif": ["tifftopnm"]}.get(os.path.splitext(path)[1], ["cat"])
    if shutil.which(converter[0]) is None:
        return None
    pnm = subprocess.run([*converter, path], capture_output=True, check=True).stdout
    with Image.open(io.BytesIO(pnm)) as im:
        return np.array(im.convert("RGB"))


# (COLOURS or levels, the fewest bits, the form each format holds it in: Pillow's mode, and the
# bits a pixel; a BMP of gray levels is an indexed file that Pillow names by its colours)
CASES = [
    (["-c", "gray4"], 2, {"png": ("L", 2), "bmp": (None, 4), "tif": ("L", 2), "pgm": ("L", 8)}),
    (["-l", "16"], 4, {"png": ("L", 4), "bmp": (None, 4), "tif": ("L", 4), "pgm": ("L", 8)}),
    (["-l", "3"], 2, {"png": ("P", 2), "bmp": (None, 4), "tif": ("P", 2), "pgm": ("L", 8)}),
    (["-c", "bwr"], 2, {"png": ("P", 2), "bmp": (None, 4), "tif": ("P", 2), "ppm": ("RGB", 8)}),
    (["-c", "acep7"], 4, {"png": ("P", 4), "bmp": (None, 4), "tif": ("P", 4), "ppm": ("RGB", 8)}),
    (["-c", "#000000,#ff0000"], 1, {"png": ("P", 1), "bmp": (None, 1), "tif": ("P", 1), "ppm": ("RGB", 8)}),
    (["-l", "256"], 8, {"png": ("L", 8), "bmp": (None, 8), "tif": ("L", 8), "pgm": ("L", 8)}),
]


def palette_of(args):
    """The native colours the tool writes for a colour list or a number of levels."""
    if args[0] == "-l":
        return np.repeat(ref.level_grays(int(args[1]))[:, None], 3, axis=1)
    colour_list = args[1]
    return ref.preset(colour_list)[0] if colour_list in ref.PRESETS else ref.hex_colours(colour_list.replace(",", " "))


def bits_of(path):
    """The bits per pixel a file stores, read from its own header."""
    data = open(path, "rb").read()
    if data[:4] == b"\x89PNG":
        return data[24]
    if data[:2] == b"BM":
        return int.from_bytes(data[28:30], "little")
    with Image.open(path) as im:  # TIFF
        return int(im.tag_v2[258][0] if isinstance(im.tag_v2[258], tuple) else im.tag_v2[258])


def outputs(work, written):
    src = os.path.join(work, "photo.ppm")
    rgb = photo(61, 43)
    Image.fromarray(rgb).save(src)
    for args, bits, forms in CASES:
        name = "_".join(a.strip("-#,") for a in args)[:24]
        raw = os.path.join(work, f"{name}.raw")
        r = run(*args, "-d", "8", src, raw)
        check(r.returncode == 0, f"{args} raw: {r.stderr!r}")
        if r.returncode != 0:
            continue
        indices = np.frombuffer(open(raw, "rb").read(), np.uint8).reshape(43, 61)
        native = palette_of(args)
        check(int(indices.max()) < len(native), f"{args}: an index past the palette")
        want = native[indices]
        packed = os.path.join(work, f"{name}-packed.raw")
        run(*args, src, packed)
        check(open(packed, "rb").read() == ref.pack(indices, bits).tobytes(), f"{args}: raw is not packed at {bits} bits")
        for ext, (mode, stored) in forms.items():
            if ext in ("png", "tif") and ext not in written:
                continue
            out = os.path.join(work, f"{name}.{ext}")
            r = run(*args, src, out)
            check(r.returncode == 0, f"{args} {ext}: {r.stderr!r}")
            if r.returncode != 0:
                continue
            with Image.open(out) as im:
                check(mode is None or im.mode == mode, f"{args} {ext}: Pillow reads mode {im.mode}, not {mode}")
                check(np.array_equal(np.array(im.convert("RGB")), want), f"{args} {ext}: Pillow's pixels differ")
                if ext == "bmp":
                    # exactly the palette: as many entries as colours (biClrUsed, and the pixels'
                    # offset), each the native colour
                    data = open(out, "rb").read()
                    used, offset = int.from_bytes(data[46:50], "little"), int.from_bytes(data[10:14], "little")
                    entries = np.frombuffer(data[54:offset], np.uint8).reshape(-1, 4)[:, 2::-1]
                    check(used == len(native) and np.array_equal(entries, native),
                          f"{args} bmp: the palette is not exactly the colours ({used} entries)")
                if ext == "tif":
                    check(im.info.get("compression") == "tiff_adobe_deflate", f"{args} tif: not Deflate")
            if ext in ("png", "bmp", "tif"):
                check(bits_of(out) == stored, f"{args} {ext}: {bits_of(out)} bits, not {stored}")
            by_netpbm = decoded_by_netpbm(out)
            check(by_netpbm is None or np.array_equal(by_netpbm, want), f"{args} {ext}: netpbm's pixels differ")
    # a name asks for its netpbm form: colours are no PGM's
    r = run("-c", "acep7", src, os.path.join(work, "colours.pgm"))
    check(r.returncode == 1 and b"name the output .ppm" in r.stderr and not os.path.exists(os.path.join(work, "colours.pgm")),
          f"colours to .pgm: {r.stderr!r}")
    r = run("-l", "4", src, os.path.join(work, "levels.ppm"))
    with Image.open(os.path.join(work, "levels.ppm")) as im:
        check(r.returncode == 0 and im.mode == "RGB", "gray levels to .ppm are a PPM")


def two_levels_are_black_and_white(work, written):
    """--levels 2 and -c bw are the black-and-white output exactly, in every format and depth."""
    src = os.path.join(work, "photo.ppm")
    for ext, depths in (("bmp", ["8", "1"]), ("png", ["1", "8"]), ("tif", ["1"]), ("pbm", ["1"]), ("raw", ["1"]), ("h", ["1"])):
        if ext in ("png", "tif") and ext not in written:
            continue
        for depth in depths:
            outs = []
            for i, extra in enumerate(([], ["-l", "2"], ["-c", "bw"], ["-c", "#000000,#ffffff"])):
                os.makedirs(os.path.join(work, f"two-{i}"), exist_ok=True)
                out = os.path.join(work, f"two-{i}", f"picture-{depth}.{ext}")  # one name: a C header is named by it
                r = run(*extra, "-d", depth, src, out)
                check(r.returncode == 0, f"{extra} {ext}: {r.stderr!r}")
                outs.append(open(out, "rb").read() if r.returncode == 0 else b"")
            check(outs[0] != b"" and all(o == outs[0] for o in outs), f"two levels differ from black and white in {ext}")


def held_whole(work):
    """Pictures a reader must hold whole before the first row: their colours reach the palette,
    and the output is that of the same picture stored upright, in rows, as Pillow decodes it."""
    upright = photo(41, 29)
    pictures = {}
    jpeg = os.path.join(work, "turned.jpg")
    exif = Image.Exif()
    exif[0x0112] = 6  # shown turned a quarter clockwise
    Image.fromarray(np.rot90(upright, 1)).save(jpeg, quality=95, exif=exif)
    with Image.open(jpeg) as im:
        pictures[jpeg] = np.array(ImageOps.exif_transpose(im).convert("RGB"))
    tif = os.path.join(work, "turned.tif")
    Image.fromarray(upright[::-1, ::-1]).save(tif, tiffinfo={0x0112: 3})  # stored bottom right first
    pictures[tif] = upright
    if not os.path.exists("/usr/bin/convert"):
        print("SKIP interlaced PNG: it is written by ImageMagick, which is not installed")
    else:
        interlaced = os.path.join(work, "interlaced.png")
        subprocess.run(["/usr/bin/convert", "png:-", "-interlace", "PNG", interlaced], input=png_bytes(upright), check=True)
        check(open(interlaced, "rb").read()[28] == 1, "ImageMagick wrote no interlaced PNG")
        pictures[interlaced] = upright
    for path, shown in pictures.items():
        reference = os.path.join(work, "upright.png")
        Image.fromarray(shown).save(reference)
        for args in (["-c", "acep7"], ["-c", "bwr", "-m", "bayer8"], ["-c", "#203040,#f0f0e0,#c02020", "--resize", "20x"]):
            got, want = os.path.join(work, "got.png"), os.path.join(work, "want.png")
            r, w = run(*args, path, got), run(*args, reference, want)
            check(r.returncode == 0 and w.returncode == 0 and open(got, "rb").read() == open(want, "rb").read(),
                  f"{os.path.basename(path)} {args}: exit {r.returncode}, {r.stderr.decode(errors='replace').strip()}")


def png_bytes(pixels):
    b = io.BytesIO()
    Image.fromarray(pixels).save(b, "PNG")
    return b.getvalue()


def list_colours():
    r = run("--list-colors")
    text = r.stdout.decode()
    check(r.returncode == 0 and r.stderr == b"", f"--list-colors: {r.stderr!r}")
    lines = text.splitlines()
    for name, (native, measured) in ref.PRESETS.items():
        row = next((i for i, l in enumerate(lines) if l.split()[:1] == [name]), None)
        check(row is not None and row + 1 < len(lines), f"--list-colors lacks {name}")
        if row is None or row + 1 >= len(lines):
            continue
        listed = lines[row + 1].split()[0].split(",")
        given = [f"#{m[0]:02x}{m[1]:02x}{m[2]:02x}=#{n[0]:02x}{n[1]:02x}{n[2]:02x}"
                 if measured is not None and tuple(m) != tuple(n) else f"#{n[0]:02x}{n[1]:02x}{n[2]:02x}"
                 for n, m in zip(native, native if measured is None else measured)]
        check(listed == given, f"--list-colors {name}: {listed} is not {given}")
        # what is listed is a colour list the tool takes back
        check(run("-c", lines[row + 1].split()[0], "--list-colors").returncode == 0, f"{name}'s listing as a colour list")


def usage_errors(work):
    src = os.path.join(work, "photo.ppm")
    out = os.path.join(work, "never.png")
    cases = [
        (["-c", "acep8"], 'unknown colour preset "acep8" (presets: bw, gray4, gray16, bwr, bwy, bwry, acep7, spectra6)'),
        (["-c", "#000000,#12345g"], 'bad colour "#12345g": expected #rrggbb'),
        (["-c", "#000000,#ffffff=#fff"], 'bad native colour "#fff" in "#ffffff=#fff"'),
        (["-c", "#ff0000"], 'a palette needs at least two colours; "#ff0000" has one'),
        (["-c", ",".join(["#000000"] * 257)], "more than 256 colours (257 given)"),
        (["-c", ""], "no colours given"),
        (["-l", "1"], "--levels=1: a whole number from 2 to 256"),
        (["-l", "257"], "--levels=257: a whole number from 2 to 256"),
        (["--strength", "1.5"], "--strength=1.5: a number from 0 to 1"),
        (["--strength", "nan"], "--strength=nan: a number from 0 to 1"),
        (["--match", "lab"], "--match=lab: choose linear, oklab or srgb"),
        (["-l", "4", "-c", "bwr"], "give gray levels or colours, not both"),
        (["--module", "-l", "4"], "the module's method makes black and white"),
        (["-c", "acep7", "-i"], "inverting is for black and white and gray levels"),
        (["-c", "acep7", "--planes"], "two planes are for palettes of black, white and one colour"),
        (["-c", "bwr", "--planes"], "PNG holds no planes; two planes are written in the raw and C header forms"),
        (["-c", "acep7", "-d", "2"], "7 gray levels or colours are written in PNG at 4 or 8 bits per pixel, not 2"),
        (["-c", "acep7", "-f", "bmp", "-d", "1"], "7 gray levels or colours are written in BMP at 4 or 8 bits per pixel"),
        (["-l", "4", "-f", "pbm", "-d", "1"], "4 gray levels or colours are written in PNM at 8 bits per pixel, not 1"),
    ]
    for args, words in cases:
        r = run(*args, src, out)
        err = r.stderr.decode(errors="replace")
        check(r.returncode == 2 and words in err and err.endswith("Try 'bmpdither --help'.\n") and err.count("\n") == 2,
              f"{args}: exit {r.returncode}, {err!r}")
        check(not os.path.exists(out), f"{args}: an output was written")


def preview(work):
    """--preview: the same halftone as the output, each pixel in its colour's measured colour (the
    written one where none is measured), at the output's size, read back by Pillow; a preview
    path that is the output or the input, standard input, or -o DIR is refused (exit 2) and
    nothing is written."""
    src = os.path.join(work, "photo.ppm")
    for colour_list, args in (("spectra6", ["-f", "bmp", "--rotate", "90"]), ("bwr", ["-f", "raw", "--planes"]),
                       ("gray4", []), (None, ["-f", "pbm"]), (None, ["-f", "raw", "--set-bits", "paper"]),
                       (None, ["-f", "escpos", "--cut", "--feed", "3"])):
        out, shown = os.path.join(work, "preview-out"), os.path.join(work, "preview.png")
        colours = ["-c", colour_list] if colour_list else []
        r = run(*colours, *args, src, out, "--preview", shown)
        check(r.returncode == 0, f"--preview with {colour_list} {args}: {r.stderr.decode(errors='replace')}")
        raw = os.path.join(work, "preview-indices.raw")
        size = (61, 43) if "--rotate" not in args else (43, 61)
        rot = ["--rotate", "90"] if "--rotate" in args else []
        run(*colours, *rot, "-f", "raw", "-d", "8", src, raw)
        with Image.open(shown) as im:
            check(im.format == "PNG" and im.size == size, f"{colour_list}: the preview is {im.format} {im.size}")
            got = np.asarray(im.convert("RGB")).reshape(-1, 3)
        indices = np.fromfile(raw, np.uint8)
        if colour_list in ("spectra6", "bwr"):
            want = ref.preset(colour_list)[1][indices]
        elif colour_list == "gray4":
            want = np.repeat(ref.level_grays(4)[indices][:, None], 3, 1)
        else:  # black and white: as the PBM output shows it (raw's set bits are black)
            pbm = os.path.join(work, "preview-out.pbm")
            run(src, pbm)
            with Image.open(pbm) as im:
                want = np.asarray(im.convert("RGB")).reshape(-1, 3)
        check(np.array_equal(got, want), f"{colour_list}: the preview's colours are not the measured colours of the output's")
    out = os.path.join(work, "p-out.png")
    for args, words in ((["--preview", out], "the preview would replace the output"),
                        (["--preview", src], "the preview would replace the input")):
        r = run("-c", "spectra6", src, out, *args)
        check(r.returncode == 2 and words in r.stderr.decode(), f"{args}: exit {r.returncode}, {r.stderr!r}")
        check(not os.path.exists(out), f"{args}: an output was written")
    with open(src, "rb") as f:
        r = subprocess.run([TOOL, "-", out, "--preview", os.path.join(work, "p.png")], stdin=f, capture_output=True)
    check(r.returncode == 2 and b"standard input" in r.stderr and not os.path.exists(out), "--preview from stdin")
    r = run(src, "-o", work, "--preview", os.path.join(work, "p.png"))
    check(r.returncode == 2 and b"-o DIR" in r.stderr, "--preview with -o DIR")


def main():
    global TOOL
    TOOL, work = sys.argv[1:3]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    version = run("--version").stdout.decode()
    written = {ext for ext, name in (("png", "PNG"), ("tif", "TIFF")) if name in version.split("written:")[-1]}
    outputs(work, written)
    two_levels_are_black_and_white(work, written)
    held_whole(work)
    list_colours()
    usage_errors(work)
    preview(work)
    return check.report()


if __name__ == "__main__":
    sys.exit(main())
