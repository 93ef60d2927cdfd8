#!/usr/bin/python3
"""Picture quality of the tool's defaults against the peers, as docs/quality.md describes it.

usage: /usr/bin/python3 bench/quality.py BMPDITHER OUT_DIR [CASE ...] [-- EXTRA TOOL OPTIONS]

Cases: bw gray4 gray16 acep7-nominal acep7 bwr spectra6 (all by default). For each case and each
of six pictures (skimage's astronaut, coffee, chelsea and rocket, a gray ramp, a skin gradient)
it writes ours and every peer's halftone, scores them as the panel shows them (a measured
palette's outputs in its measured colours; every peer is given the measured palette), and
prints:
  lin    blurred error (sigma 1.5 px) in linear light x 1e-3: Rec. 709 luminance for gray cases,
         the mean of R, G and B for palettes;
  oklab  mean squared Oklab difference of the blurred colours x 1e-3;
  pure   pixels of pure black and white (an edges chart) not the darkest or lightest entry, %;
  mean   |mean(out) - mean(in moved into the inks)|, linear light, worst channel (photos);
  worms  (bw) low-frequency energy of flat patches at 5 25 50 75 95 % light, x 1e-3.
It writes OUT_DIR/quality.md (the tables) and OUT_DIR/sheet-CASE.png (a contact sheet: the
original, ours and each peer as the panel shows them, 2x nearest crops).
Needs python3-skimage, python3-scipy, imagemagick, ffmpeg and netpbm (tools/setup-debian.sh bench).
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from PIL import Image, ImageDraw
from scipy.ndimage import gaussian_filter
from scipy.optimize import nnls

HERE = os.path.dirname(os.path.abspath(__file__))

ACEP7 = "#191e21=#000000,#f1f1f1=#ffffff,#53a428=#00ff00,#31318f=#0000ff,#d20e13=#ff0000,#f3cf11=#ffff00,#b85e1c=#ff8000"
SPECTRA6 = "#212122=#000000,#b9b1b1=#ffffff,#c8af4b=#ffff00,#610e0e=#ff0000,#4152a0=#0000ff,#193d1e=#00ff00"
GRAYS = lambda n: ",".join("#%02x%02x%02x" % ((round(255 * k / (n - 1)),) * 3) for k in range(n))
# case: (our colours option, the palette "measured=native,...", gray case)
CASES = {
    "bw": (None, "#000000,#ffffff", True),
    "gray4": ("gray4", GRAYS(4), True),
    "gray16": ("gray16", GRAYS(16), True),
    "acep7-nominal": ("#000000,#ffffff,#00ff00,#0000ff,#ff0000,#ffff00,#ff8000",
                      "#000000,#ffffff,#00ff00,#0000ff,#ff0000,#ffff00,#ff8000", False),
    "acep7": ("acep7", ACEP7, False),
    "bwr": ("bwr", "#000000,#ffffff,#ff0000", False),
    "spectra6": ("spectra6", SPECTRA6, False),
}


def hexes(text):
    return np.array([[int(c[1:3], 16), int(c[3:5], 16), int(c[5:7], 16)] for c in text.split(",")])


def palette_of(colour_list):
    """(measured, native) colours, n x 3 each, of a --colors list."""
    pairs = [p.split("=") for p in colour_list.split(",")]
    measured = hexes(",".join(p[0] for p in pairs))
    native = hexes(",".join(p[-1] for p in pairs))
    return measured, native


def linear(srgb8):
    c = np.asarray(srgb8, dtype=np.float64) / 255
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def oklab(lin):
    m1 = np.array([[0.4122214708, 0.5363325363, 0.0514459929], [0.2119034982, 0.6806995451, 0.1073969566],
                   [0.0883024619, 0.2817188376, 0.6299787005]])
    m2 = np.array([[0.2104542553, 0.7936177850, -0.0040720468], [1.9779984951, -2.4285922050, 0.4505937099],
                   [0.0259040371, 0.7827717662, -0.8086757660]])
    return np.cbrt(np.clip(lin, 0, None) @ m1.T) @ m2.T


Y709 = np.array([0.2126, 0.7152, 0.0722])


def blur(lin):
    return np.stack([gaussian_filter(lin[..., c], 1.5, mode="reflect") for c in range(3)], -1)


def pictures():
    from skimage import data
    out = {name: getattr(data, name)()[..., :3] for name in ("astronaut", "coffee", "chelsea", "rocket")}
    ramp = np.tile(np.linspace(0, 255, 768).round().astype(np.uint8), (96, 1))
    out["ramp"] = np.repeat(ramp[..., None], 3, -1)
    # skin tones from light to dark across, lightness falling down
    light, dark = np.array([255, 224, 196.0]), np.array([141, 85, 36.0])
    t = np.linspace(0, 1, 512)[None, :, None]
    s = np.linspace(1, 0.55, 256)[:, None, None]
    out["skin"] = np.clip((light * (1 - t) + dark * t) * s, 0, 255).round().astype(np.uint8)
    return out


def chart():
    a = np.zeros((256, 256, 3), np.uint8)
    a[:, :128] = 255
    for i, c in enumerate([(128,) * 3, (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 128, 0), (200, 160, 120),
                           (64,) * 3, (192,) * 3]):
        a[8 + i * 30:32 + i * 30, 104:152] = c
    return a


def flat(p):
    """A 320^2 patch at p of linear light, as 8-bit sRGB."""
    v = 12.92 * p if p <= 0.0031308 else 1.055 * p ** (1 / 2.4) - 0.055
    return np.full((320, 320, 3), round(255 * v), np.uint8)


def run(line):
    env = dict(os.environ, MAGICK_CONFIGURE_PATH=os.path.join(HERE, "magick"))
    subprocess.run(line, shell=True, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def commands(tool, case, src, work, tag, extra):
    colours, colour_list, gray = CASES[case]
    measured, native = palette_of(colour_list)
    pal = os.path.join(work, f"palette-{case}.png")
    Image.fromarray(measured.astype(np.uint8)[None]).save(pal)
    # paletteuse takes 256 colours: the rest repeat the first
    pal256 = os.path.join(work, f"palette256-{case}.png")
    full = np.concatenate([measured, np.repeat(measured[:1], 256 - len(measured), 0)]).astype(np.uint8)
    Image.fromarray(full.reshape(16, 16, 3)).save(pal256)
    o = lambda name: os.path.join(work, f"{tag}-{case}-{name}.png")
    ours = f"{tool} {src} {o('ours')} -f png" + (f" -c '{colours}'" if colours else "") + "".join(" " + e for e in extra)
    out = {"ours": (ours, o("ours"))}
    flat_measured = ",".join("#%02x%02x%02x" % tuple(c) for c in measured)
    out["pillow"] = (f"/usr/bin/python3 {HERE}/pillow_palette.py {src} {o('pillow')} '{flat_measured}'", o("pillow"))
    out["magick"] = (f"/usr/bin/convert {src} -dither FloydSteinberg -remap {pal} {o('magick')}", o("magick"))
    for d in ("floyd_steinberg", "sierra2_4a"):
        out[f"ffmpeg-{d}"] = (f"ffmpeg -v error -y -i {src} -i {pal256} -lavfi paletteuse=dither={d} {o('ffmpeg-' + d)}",
                              o("ffmpeg-" + d))
    if case == "bw":
        out["pillow"] = (f"/usr/bin/python3 -c \"from PIL import Image; Image.open('{src}').convert('1').save('{o('pillow')}')\"",
                         o("pillow"))
        out["netpbm"] = (f"pngtopnm {src} | ppmtopgm | pamditherbw -fs | pnmtopng > {o('netpbm')}", o("netpbm"))
    return out


def shown(path, case, is_ours):
    """The output as the panel shows it: each pixel the measured colour of its entry."""
    measured, native = palette_of(CASES[case][1])
    rgb = np.asarray(Image.open(path).convert("RGB")).astype(np.int64)
    ref = native if is_ours else measured
    d = ((rgb[..., None, :] - ref[None, None]) ** 2).sum(-1)
    index = d.argmin(-1)
    return measured[index].astype(np.uint8), index


def hull_mean(mean, measured_lin):
    """The point of the inks' hull nearest to a colour (a convex combination by NNLS)."""
    a = np.vstack([measured_lin.T * 1.0, 1000 * np.ones(len(measured_lin))])
    w, _ = nnls(a, np.concatenate([mean, [1000]]))
    return measured_lin.T @ w


def scores(case, picture, out):
    gray = CASES[case][2]
    lin_in, lin_out = linear(picture), linear(out)
    if gray:
        lin_in = np.repeat((lin_in @ Y709)[..., None], 3, -1)
    bi, bo = blur(lin_in), blur(lin_out)
    err = ((bi - bo) @ Y709) ** 2 if gray else ((bi - bo) ** 2).mean(-1)
    ok = ((oklab(bi) - oklab(bo)) ** 2).sum(-1)
    measured = linear(palette_of(CASES[case][1])[0])
    aim = hull_mean(lin_in.reshape(-1, 3).mean(0), measured)
    return 1e3 * err.mean(), 1e3 * ok.mean(), np.abs(lin_out.reshape(-1, 3).mean(0) - aim).max()


def purity(case, index):
    measured = linear(palette_of(CASES[case][1])[0]) @ Y709
    a = chart()
    black, white = a.sum(-1) == 0, a.sum(-1) == 765
    bad = (index[black] != measured.argmin()).sum() + (index[white] != measured.argmax()).sum()
    return 100.0 * bad / (black.sum() + white.sum())


def worms(out):
    lum = linear(out)[32:288, 32:288] @ Y709
    f = np.fft.fft2(lum - lum.mean())
    power = np.abs(f) ** 2 / lum.size ** 2
    fy, fx = np.meshgrid(np.fft.fftfreq(256), np.fft.fftfreq(256), indexing="ij")
    return 1e3 * power[np.hypot(fx, fy) < 1 / 8].sum()


def sheet(case, work, names, originals, path):
    """Crops of three pictures, 2x nearest: the original, then ours and each peer as the panel
    shows them, named above each tile."""
    crop, tiles = 96, []
    for pic, (y, x) in {"coffee": (130, 230), "astronaut": (60, 190), "skin": (80, 200)}.items():
        row = [("original", originals[pic])]
        row += [(n, shown(os.path.join(work, f"{pic}-{case}-{n}.png"), case, n == "ours")[0]) for n in names]
        tiles.append([(n, np.repeat(np.repeat(im[y:y + crop, x:x + crop], 2, 0), 2, 1)) for n, im in row])
    side, top = 2 * crop + 4, 14
    im = Image.new("RGB", (len(tiles[0]) * side, len(tiles) * (side + top)), "white")
    draw = ImageDraw.Draw(im)
    for r, row in enumerate(tiles):
        for c, (name, tile) in enumerate(row):
            im.paste(Image.fromarray(tile), (c * side + 2, r * (side + top) + top))
            draw.text((c * side + 4, r * (side + top) + 1), name.replace("floyd_steinberg", "FS"), fill="black")
    im.save(path, optimize=True)


def main():
    args = sys.argv[1:]
    extra = args[args.index("--") + 1:] if "--" in args else []
    args = args[:args.index("--")] if "--" in args else args
    tool, work = os.path.abspath(args[0]), os.path.abspath(args[1])
    cases = args[2:] or list(CASES)
    os.makedirs(work, exist_ok=True)
    pics = pictures()
    inputs = dict(pics, chart=chart())
    if "bw" in cases:
        for p in (5, 25, 50, 75, 95):
            inputs[f"flat{p}"] = flat(p / 100)
    for name, a in inputs.items():
        Image.fromarray(a).save(os.path.join(work, f"{name}.png"))
    jobs = []
    for case in cases:
        for name in inputs:
            if name.startswith("flat") and case != "bw":
                continue
            for method, (line, out) in commands(tool, case, os.path.join(work, f"{name}.png"), work, name, extra).items():
                jobs.append(line)
    with ThreadPoolExecutor(6) as pool:
        list(pool.map(run, jobs))
    report = []
    for case in cases:
        names = list(commands(tool, case, "x", work, "x", extra))
        report.append(f"\n### {case}\n")
        report.append("| picture | " + " | ".join(names) + " |")
        report.append("|---|" + "---|" * len(names))
        rows = {n: [] for n in names}
        for pic, a in pics.items():
            cells = []
            for n in names:
                s = scores(case, a, shown(os.path.join(work, f"{pic}-{case}-{n}.png"), case, n == "ours")[0])
                rows[n].append(s)
                cells.append("%.2f / %.2f / %.4f" % s)
            report.append(f"| {pic} | " + " | ".join(cells) + " |")
        report.append("| mean | " + " | ".join("%.2f / %.2f / %.4f" % tuple(np.mean(rows[n], 0)) for n in names) + " |")
        report.append("| pure % | " + " | ".join(
            "%.3f" % purity(case, shown(os.path.join(work, f"chart-{case}-{n}.png"), case, n == "ours")[1]) for n in names) + " |")
        if case == "bw":
            report.append("| worms | " + " | ".join(" ".join(
                "%.3f" % worms(shown(os.path.join(work, f"flat{p}-{case}-{n}.png"), case, n == "ours")[0])
                for p in (5, 25, 50, 75, 95)) for n in names) + " |")
        sheet(case, work, names, pics, os.path.join(work, f"sheet-{case}.png"))
    text = ("Cells: blurred linear error x1e-3 / blurred Oklab error x1e-3 / mean kept (photos: "
            "|mean(out) - mean(in, moved into the inks)|, worst channel).\n" + "\n".join(report) + "\n")
    with open(os.path.join(work, "quality.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
