"""The picture stages through the tool, as a user runs them: sizes and placement against
Pillow's ImageOps.fit and pad, gray values against Pillow's Lanczos in linear light, tone
against the curves' definitions, the resolution read back by Pillow, tiffinfo and identify,
ESC/POS decoded back, and every device's row."""
import math
import re
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image, ImageOps

from conftest import in_linear_light, photo

LANCZOS = Image.Resampling.LANCZOS
CENTERINGS = {"center": (0.5, 0.5), "top-left": (0, 0), "bottom-right": (1, 1), "top": (0.5, 0), "right": (1, 0.5)}


def dither(tool, tmp_path, picture, *options, out="out.png", name="in.png", **save):
    """The tool's output for `picture` (a uint8 array or a PIL image), as an array of 0 and 255."""
    src, dst = tmp_path / name, tmp_path / out
    (picture if isinstance(picture, Image.Image) else Image.fromarray(picture)).save(src, **save)
    tool(*options, src, dst)
    with Image.open(dst) as im:
        return np.asarray(im.convert("L")).copy()


def block_means(a, n):
    h, w = a.shape[0] // n * n, a.shape[1] // n * n
    return a[:h, :w].astype(float).reshape(h // n, n, w // n, n).mean(axis=(1, 3))


# --- Size and placement

@pytest.mark.parametrize("gravity", ["center", "top-left", "bottom-right"])
@pytest.mark.parametrize("source, target", [((640, 480), (300, 300)), ((200, 500), (384, 200)), ((97, 61), (61, 97))])
def test_contain_places_the_picture_as_imageops_pad(tool, tmp_path, gravity, source, target):
    white = np.full(source[::-1], 255, np.uint8)
    ours = dither(tool, tmp_path, white, f"--resize={target[0]}x{target[1]}", "--fit=contain", "--pad=black",
                  f"--gravity={gravity}", "-m", "threshold")
    theirs = np.asarray(ImageOps.pad(Image.fromarray(white), target, color=0, centering=CENTERINGS[gravity]))
    assert ours.shape == theirs.shape
    assert np.array_equal(ours, np.where(theirs >= 128, 255, 0))


@pytest.mark.parametrize("gravity", ["center", "top", "right"])
@pytest.mark.parametrize("source, target", [((640, 480), (300, 300)), ((300, 600), (400, 240))])
def test_cover_cuts_as_imageops_fit(tool, tmp_path, gravity, source, target):
    # bands of black and white that show which part of the picture is kept
    y, x = np.mgrid[0:source[1], 0:source[0]]
    bands = np.where(((x // 37) + (y // 29)) % 2 == 0, 255, 0).astype(np.uint8)
    ours = dither(tool, tmp_path, bands, f"--resize={target[0]}x{target[1]}", "--fit=cover", f"--gravity={gravity}",
                  "-m", "threshold", "-g", "mean")
    theirs = in_linear_light(bands, lambda im: ImageOps.fit(im, target, LANCZOS, centering=CENTERINGS[gravity]))
    assert ours.shape == theirs.shape
    clear = np.abs(theirs.astype(int) - 128) > 12  # away from the edges between the bands
    assert clear.mean() > 0.8
    assert np.array_equal(ours[clear], np.where(theirs[clear] >= 128, 255, 0))


@pytest.mark.parametrize("target", [(320, 240), (200, 150)])
def test_gray_values_are_pillows_lanczos_in_linear_light(tool, tmp_path, target):
    # Floyd-Steinberg keeps the mean of every small area: 16 x 16 blocks of the output against
    # the same blocks of Pillow's resize in linear light. Columns of black and white pixels on
    # the left tell linear light from coded values (half light is 188, not 128), the photo on
    # the right a misplaced pixel.
    pic = photo(640, 480, 1)
    pic[:, :320:2], pic[:, 1:320:2] = 0, 255
    ours = dither(tool, tmp_path, pic, f"--resize={target[0]}x{target[1]}", "-m", "floyd-steinberg", "-g", "mean")
    theirs = in_linear_light(pic, lambda im: im.resize(target, LANCZOS))
    d = np.abs(block_means(ours, 16) - block_means(theirs, 16))
    assert d.mean() < 2 and d.max() < 8, (d.mean(), d.max())


def test_a_large_jpeg_decoded_at_a_fraction_is_the_whole_one_resized(tool, tmp_path):
    # 2048 x 1536 to 256 x 192 is decoded at 1/4 (512 x 384, twice the size asked for)
    pic = photo(2048, 1536, 3)
    src = tmp_path / "big.jpg"
    Image.fromarray(pic).save(src, quality=95)
    dst = tmp_path / "small.png"
    tool("--resize=256x192", "-m", "floyd-steinberg", "-g", "rec709", src, dst)
    with Image.open(src) as im:
        gray = np.asarray(im.convert("RGB"), np.float64) @ np.array([0.2126, 0.7152, 0.0722])
    theirs = in_linear_light(np.clip(gray + 0.5, 0, 255).astype(np.uint8), lambda im: im.resize((256, 192), LANCZOS))
    with Image.open(dst) as im:
        ours = np.asarray(im.convert("L"))
    d = np.abs(block_means(ours, 16) - block_means(theirs, 16))
    assert d.mean() < 2 and d.max() < 8, (d.mean(), d.max())


def test_crop_then_rotate(tool, tmp_path):
    pic = np.zeros((100, 160), np.uint8)
    pic[10:30, 20:30] = 255  # a white mark near the top left of the crop
    ours = dither(tool, tmp_path, pic, "--crop=80x60+20+10", "--rotate=90", "-m", "threshold")
    expect = np.rot90(np.where(pic[10:70, 20:100] >= 128, 255, 0), k=-1)
    assert np.array_equal(ours, expect)


# --- Tone, against the definitions

def brightness_contrast(v, b, c):
    slope = max(0.0, math.tan(math.pi * (c / 100 + 1) / 4))
    return np.clip(slope * v + b / 100 + (100 - b) / 200 * (1 - slope), 0, 1)


def dot_gain(v, p):
    # the coverage d that prints as 1 - v: d + 4 p d (1 - d) = 1 - v
    p /= 100
    target = 1 - v
    d = np.array([min(r for r in np.roots([-4 * p, 1 + 4 * p, -t]).real if -1e-9 <= r <= 1 + 1e-9) for t in target])
    return 1 - np.clip(d, 0, 1)


@pytest.mark.parametrize("options, curve", [
    (["--gamma=2.2"], lambda v: v ** (1 / 2.2)),
    (["--gamma=0.5"], lambda v: v ** 2),
    (["--brightness=20"], lambda v: brightness_contrast(v, 20, 0)),
    (["--contrast=35"], lambda v: brightness_contrast(v, 0, 35)),
    (["--brightness=-10", "--contrast=-40"], lambda v: brightness_contrast(v, -10, -40)),
    (["--dot-gain=15"], lambda v: dot_gain(v, 15)),
])
def test_tone_follows_its_definition(tool, tmp_path, options, curve):
    levels = np.array([40, 90, 128, 170, 220])
    expect = np.floor(curve(levels / 255.0) * 255 + 0.5)
    for level, want in zip(levels, expect):
        flat = np.full((96, 96), level, np.uint8)
        white = (dither(tool, tmp_path, flat, *options, "-m", "floyd-steinberg", "-g", "mean") == 255).mean() * 255
        assert abs(white - want) < 2.5, (options, level, white, want)


def test_normalize_stretches_the_picture(tool, tmp_path):
    rng = np.random.default_rng(3)
    pic = np.clip(rng.normal(110, 15, (120, 120)), 60, 160).astype(np.uint8)
    plain = dither(tool, tmp_path, pic, "-m", "floyd-steinberg", "-g", "mean")
    stretched = dither(tool, tmp_path, pic, "--normalize", "-m", "floyd-steinberg", "-g", "mean")
    flat = np.sort(pic.ravel())
    need = -(-flat.size // 200)
    lo, hi = int(flat[need - 1]), int(flat[-need])
    expect = np.clip(np.floor(255.0 * (pic.astype(float) - lo) / (hi - lo) + 0.5), 0, 255).mean()
    assert abs(plain.mean() - pic.mean()) < 2
    assert abs(stretched.mean() - expect) < 2
    assert block_means(stretched, 12).std() > 1.5 * block_means(plain, 12).std()


# --- Resolution: follows the resizing, the device's own, --dpi wins

def identify_dpi(path):
    out = subprocess.run(["identify", "-units", "PixelsPerInch", "-format", "%x %y", str(path)], capture_output=True,
                         text=True, check=True).stdout.split()
    return tuple(round(float(v)) for v in out)


def tiffinfo_dpi(path):
    out = subprocess.run(["tiffinfo", str(path)], capture_output=True, text=True, check=True).stdout
    m = re.search(r"Resolution: ([\d.]+), ([\d.]+) pixels/inch", out)
    assert m, out
    return round(float(m.group(1))), round(float(m.group(2)))


def pillow_dpi(path):
    with Image.open(path) as im:
        return tuple(round(v) for v in im.info["dpi"])


@pytest.mark.parametrize("options, dpi", [
    (["--resize=300x"], (150, 150)),                      # half the width: half the dots per inch
    (["--resize=300x", "--rotate=90"], (150, 150)),
    (["--device=thermal-58mm"], (203, 203)),
    (["--device=thermal-58mm", "--dpi=300"], (300, 300)),
    (["--resize=1200x", "--dpi=96"], (96, 96)),
])
def test_resolution_read_back_by_three_readers(tool, tmp_path, options, dpi):
    src = tmp_path / "in.png"
    Image.fromarray(photo(600, 400, 1)).save(src, dpi=(300, 300))
    for out, read in (("out.png", pillow_dpi), ("out.tif", tiffinfo_dpi), ("out.bmp", identify_dpi)):
        if read is tiffinfo_dpi and shutil.which("tiffinfo") is None:
            continue
        tool(*options, src, tmp_path / out)
        assert read(tmp_path / out) == dpi, (out, options)


def test_a_quarter_turn_swaps_the_resolution(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(photo(200, 100, 1)).save(src, dpi=(300, 150))
    tool("--rotate=270", src, tmp_path / "out.png")
    assert pillow_dpi(tmp_path / "out.png") == (150, 300)
    tool("--resize=100x100", "--fit=fill", src, tmp_path / "out2.png")
    assert pillow_dpi(tmp_path / "out2.png") == (150, 150)


# --- ESC/POS, decoded back by the command's definition

def decode_escpos(data):
    """ESC @, GS v 0 m xL xH yL yH d1..dk (k = x y bytes, dots from the high bit, 1 black),
    ESC d n, GS V m [n]: the bitmap (1 black) and the bands' heights. Anything else fails."""
    rows, bands, i, width = [], [], 0, None
    while i < len(data):
        if data[i:i + 2] == b"\x1b@":
            i += 2
        elif data[i:i + 3] == b"\x1dv0":
            m, xl, xh, yl, yh = data[i + 3:i + 8]
            assert m in (0, 1, 2, 3, 48, 49, 50, 51)
            x, y = xl + 256 * xh, yl + 256 * yh
            assert width in (None, x)
            width = x
            block = np.frombuffer(data[i + 8:i + 8 + x * y], np.uint8)
            assert block.size == x * y
            rows.append(np.unpackbits(block.reshape(y, x), axis=1))
            bands.append(y)
            i += 8 + x * y
        elif data[i:i + 2] == b"\x1bd":
            i += 3
        elif data[i:i + 2] == b"\x1dV":
            i += 4 if data[i + 2] in (65, 66) else 3
        else:
            raise AssertionError(f"unknown command at {i}: {data[i:i + 4]!r}")
    return np.concatenate(rows), bands


def test_escpos_decodes_to_the_picture_the_tool_writes_as_pbm(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(photo(700, 1000, 3)).save(src)
    tool("--device=thermal-58mm", "-m", "atkinson", "--format=escpos", src, tmp_path / "out.bin")
    tool("--device=thermal-58mm", "-m", "atkinson", src, tmp_path / "out.pbm")
    bitmap, bands = decode_escpos((tmp_path / "out.bin").read_bytes())
    with Image.open(tmp_path / "out.pbm") as im:
        pbm = np.asarray(im.convert("L"))
    assert pbm.shape == (549, 384)
    assert np.array_equal(bitmap, (pbm == 0).astype(np.uint8))
    assert bands == [255, 255, 39]


# --- Devices: every row of the table, and a row of one's own

def device_rows(tool, *options):
    """--list-devices's rows as tuples, and {row name: the heading of its group}."""
    rows, groups, heading = [], {}, None
    for line in tool(*options, "--list-devices").stdout.decode().splitlines():
        if line.startswith("# "):
            heading = line[2:]
            continue
        if not line.strip():
            continue
        name, size, fit, rotate, colours, dpi = line.split()[:6]
        w, h = size.split("x")
        rows.append((name, int(w or 0), int(h or 0), fit, int(rotate), colours, dpi))
        groups[name] = heading
    return rows, groups


def preset_colours(tool):
    """--list-colors as {name: set of (r, g, b)}: the colours each preset writes (the native
    ones of its MEASURED=NATIVE pairs)."""
    found, name = {}, None
    for line in tool("--list-colors").stdout.decode().splitlines():
        if line.startswith(" "):
            found[name] = {tuple(int(c[-6:][i:i + 2], 16) for i in (0, 2, 4)) for c in line.strip().split(",")}
        elif line.strip():
            name = line.split()[0]
    return found


def test_every_device_makes_what_its_row_says(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(photo(640, 480)).save(src)  # in colour, for the palettes
    rows, _ = device_rows(tool)
    presets = preset_colours(tool)
    assert len(rows) >= 50 and {"thermal-58mm", "thermal-80mm", "m5paper", "inkplate-6", "trmnl-gray4", "reterminal-e1002",
                                "inky-impression-5in7", "waveshare-10in3", "label-4x6-300dpi"} <= {r[0] for r in rows}
    for name, w, h, fit, rotate, colours, dpi in rows:
        out = tmp_path / f"{name}.png"
        r = tool(f"--device={name}", src, out, check=False)
        assert r.returncode == 0, (name, r.stderr)
        with Image.open(out) as im:
            size = im.size
            assert round(im.info["dpi"][0]) == int(dpi), name
            counts = im.convert("RGB").getcolors(256)  # None past 256 colours
            assert counts is not None, name
            written = {c for _, c in counts}
        # the row's gray levels or palette, and most of them used on a photo
        if colours.isdigit():
            n = int(colours)
            allowed = {(v, v, v) for v in (round(255 * k / (n - 1)) for k in range(n))}
        else:
            allowed = presets[colours]
        assert written <= allowed and len(written) >= min(len(allowed), 3), (name, colours, len(written))
        # a side of 0 follows the picture's aspect ratio, as fitted before the turn
        sideways = rotate in (90, 270)
        fw, fh = (h, w) if sideways else (w, h)
        if not fw:
            fw = round(640 * fh / 480)
        if not fh:
            fh = round(480 * fw / 640)
        assert size == ((fh, fw) if sideways else (fw, fh)), (name, size)


def test_the_device_list_groups_the_rows_by_kind_and_reads_back_as_a_devices_file(tool, tmp_path):
    text = tool("--list-devices").stdout.decode()
    headings = [l[2:] for l in text.splitlines() if l.startswith("# ")][1:]
    assert len(headings) == len(set(headings)) == 6, headings  # each kind's rows together
    rows, groups = device_rows(tool)
    for name, kind in [("thermal-80mm", "receipt"), ("label-4x6-203dpi", "label printers"),
                       ("waveshare-7in5", "black and white"), ("kobo-clara-hd", "gray levels"),
                       ("waveshare-10in3", "gray levels"), ("waveshare-7in3-spectra6", "colours"),
                       ("inky-impression-4", "boards"), ("trmnl", "boards")]:
        assert kind in groups[name], (name, groups[name])
    # the listing as a devices file replaces every row by itself: the same rows come back
    (tmp_path / "all.txt").write_text(text)
    again, again_groups = device_rows(tool, f"--devices-file={tmp_path / 'all.txt'}")
    assert again == rows and set(again_groups.values()) == {"from the devices file"}


@pytest.mark.parametrize("name, words", [
    ("inky-impression-7in3-spectra6", ["800 x 480", "(cover)", "spectra6: 6-colour", "inks as they look", "128 dpi"]),
    ("waveshare-2in13-bwr", ["122 x 250", "fitted as 250 x 122", "counter-clockwise", "--rotate=0", "bwr:", "131 dpi"]),
    ("thermal-58mm", ["384 dots wide, as long as the picture makes it", "(contain)", "bw: black and white", "203 dpi"]),
    ("inkplate-6", ["800 x 600", "8 gray levels", "167 dpi"]),
])
def test_help_device_says_in_words_what_the_row_sets(tool, name, words):
    described = tool(f"--device={name}", "--help-device").stdout.decode()
    assert described == tool("--list-devices", name.upper()).stdout.decode()
    for w in words + ["--resize", "-c or -l", "--dpi"]:
        assert w in described, (name, w, described)
    assert ("--rotate=0" in described) == ("fitted as" in described)
    line = next(l for l in tool("--list-devices").stdout.decode().splitlines() if l.startswith(name + " "))
    assert described.splitlines()[-1] == "  as a line   " + line


@pytest.mark.parametrize("options, words", [
    (["--help-device"], b"--help-device describes the device that --device names"),
    (["--list-devices", "thermal-58mm", "nonesuch"], b"--device=nonesuch: unknown device"),
])
def test_describing_a_device_refuses_what_names_none(tool, options, words):
    r = tool(*options, check=False)
    assert r.returncode == 2 and words in r.stderr and not r.stdout


def test_a_devices_file_adds_rows_and_options_beside_a_device_win(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(photo(640, 480, 1)).save(src)
    (tmp_path / "devices.txt").write_text("# my own\nshelf-tag   200x100  contain 90  bw  150  a tag\n"
                                          "thermal-58mm 192x contain 0 bw 101\n")
    rows, groups = device_rows(tool, f"--devices-file={tmp_path / 'devices.txt'}")
    assert rows[0][0] == "shelf-tag" and [r[0] for r in rows].count("thermal-58mm") == 1
    assert groups["shelf-tag"] == groups["thermal-58mm"] == "from the devices file"
    tool(f"--devices-file={tmp_path / 'devices.txt'}", "--device=shelf-tag", src, tmp_path / "tag.png")
    with Image.open(tmp_path / "tag.png") as im:
        assert im.size == (200, 100) and round(im.info["dpi"][0]) == 150
    tool(f"--devices-file={tmp_path / 'devices.txt'}", "--device=thermal-58mm", src, tmp_path / "mine.png")
    with Image.open(tmp_path / "mine.png") as im:
        assert im.size == (192, 144) and round(im.info["dpi"][0]) == 101
    tool("--device=thermal-58mm", "--resize=200x", "--rotate=0", src, tmp_path / "given.png")
    with Image.open(tmp_path / "given.png") as im:
        assert im.size == (200, 150) and round(im.info["dpi"][0]) == 203
    tool("--device=waveshare-2in9", "--rotate=0", src, tmp_path / "upright.png")
    with Image.open(tmp_path / "upright.png") as im:
        assert im.size == (128, 296)


@pytest.mark.parametrize("options, words", [
    (["--resize=384y"], "--resize=384y: something other than an 'x' after the width"),
    (["--resize=0x10"], "--resize=0x10: the width is not a number"),
    (["--crop=10x10+5"], "--crop=10x10+5: no '+Y'"),
    (["--crop=10x+1+1"], "the crop's height is not a number"),
    (["--fit=stretch"], "--fit=stretch: choose auto, contain, cover, fill or none"),
    (["--gravity=up"], "--gravity=up: choose center, top, bottom"),
    (["--filter=cubic"], "--filter=cubic: choose lanczos, mitchell, box or nearest"),
    (["--pad=#12345"], "--pad=#12345: a colour is white, black, #rrggbb or #rgb"),
    (["--rotate=45"], "--rotate=45: 0, 90, 180 or 270"),
    (["--gamma=0"], "--gamma=0: a number from 0.01 to 100"),
    (["--brightness=150"], "--brightness=150: a number from -100 to 100"),
    (["--contrast=ten"], "--contrast=ten: a number from -100 to 100"),
    (["--sharpen=11"], "--sharpen=11: a number from 0 to 10"),
    (["--dot-gain=-1"], "--dot-gain=-1: a number from 0 to 25"),
    (["--device=nonesuch"], "--device=nonesuch: unknown device"),
    (["--devices-file=/nonexistent/devices"], "cannot open the devices file"),
])
def test_bad_values_are_usage_errors_that_name_the_bad_part(tool, tmp_path, options, words):
    out = tmp_path / "out.png"
    r = tool(*options, tmp_path / "missing.png", out, check=False)
    assert r.returncode == 2 and words in r.stderr.decode() and b"Try 'bmpdither --help'." in r.stderr, r.stderr
    assert not out.exists()


@pytest.mark.parametrize("rows, words", [
    ("ok-one 100x \tcontain 0 bw 203\nbad 100x stretch 0 bw 203\n", b"devices.txt: line 2: the fit 'stretch'"),
    ("ok-one 100x contain 0 acep7 203\nbad 100x contain 0 acep8 203\n",
     b"devices.txt: line 2: the colours 'acep8' are not a palette preset (bw, gray4,"),
])
def test_a_devices_file_refusal_names_its_line(tool, tmp_path, rows, words):
    (tmp_path / "devices.txt").write_text(rows)
    r = tool(f"--devices-file={tmp_path / 'devices.txt'}", "--list-devices", check=False)
    assert r.returncode == 2 and words in r.stderr, r.stderr


def test_a_devices_colours_apply_unless_the_options_choose_their_own(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(photo(640, 480)).save(src)
    (tmp_path / "devices.txt").write_text("panel-bwy 300x200 cover 0 bwy 100\npanel-6 300x200 cover 0 6 100\n")
    mine = f"--devices-file={tmp_path / 'devices.txt'}"
    for options, allowed in [
        (["--device=panel-bwy"], {(0, 0, 0), (255, 255, 255), (255, 255, 0)}),
        (["--device=panel-6"], {(v, v, v) for v in (0, 51, 102, 153, 204, 255)}),
        (["--device=panel-bwy", "-c", "bwr"], {(0, 0, 0), (255, 255, 255), (255, 0, 0)}),
        (["--device=panel-bwy", "-l", "2"], {(0, 0, 0), (255, 255, 255)}),
        (["--device=waveshare-7in5-bwr", "-c", "#000000,#ffffff,#0000ff"], {(0, 0, 0), (255, 255, 255), (0, 0, 255)}),
    ]:
        out = tmp_path / "out.png"
        tool(mine, *options, src, out)
        with Image.open(out) as im:
            counts = im.convert("RGB").getcolors(256)  # None past 256 colours
            assert counts is not None, name
            written = {c for _, c in counts}
        assert written == allowed, (options, written)
