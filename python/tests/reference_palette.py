"""Gray levels, palettes and their halftoning rules written again from their definitions with
numpy, independently of the engine's tables and loops: the levels and the full-range ordered
rule, the colour spaces and the nearest colour in each, measured colours, strength, colour error
diffusion in linear light, the palette's pattern dither, and the packed and two-plane forms.
Maps are M[x][y] as in reference.py; pictures are arrays [y, x] (and [y, x, channel] for RGB);
a palette is a pair of (n, 3) uint8 arrays, native and measured."""
import numpy as np

import reference

FULL = 65536  # strength 1, in the engine's steps of 1/65536


def strength_steps(strength):
    """A strength from 0 to 1 in steps of 1/65536, rounded; out of range clamped."""
    if not strength < 1.0:
        return FULL
    if not strength > 0.0:
        return 0
    return int(strength * FULL + 0.5)


# --- gray levels and the full-range ordered rule -----------------------------------------

def level_gray(k, levels):
    """Level k of L: round(255 k / (L - 1)), halves up."""
    return (510 * k + levels - 1) // (2 * (levels - 1))


def level_grays(levels):
    return np.array([level_gray(k, levels) for k in range(levels)], dtype=np.uint8)


def tiled(m, h, w):
    """The ranks M[x mod width][y mod height] as an [y, x] array."""
    t = m.T
    return np.tile(t, (h // t.shape[0] + 1, w // t.shape[1] + 1))[:h, :w].astype(np.int64)


def full_range_ordered(gray, m, levels, strength=FULL):
    """Level numbers: s = g (L - 1), q = s // 255, r = s - 255 q; level q + 1 where q < L - 1 and
    r passes the cell, else q. r passes where 255 M + 127 < r T (T the map's cells), or with a
    strength S (in 1/65536) where r > 127.5 + S / 65536 ((255 M + 127) / T - 127.5), compared
    exactly by scaling both sides by 2 T 65536."""
    h, w = gray.shape
    rank = tiled(m, h, w)
    cells = m.size
    s = gray.astype(np.int64) * (levels - 1)
    q = s // 255
    r = s - 255 * q
    if strength == FULL:
        passes = 255 * rank + 127 < r * cells
    else:
        passes = 2 * cells * FULL * r > 255 * cells * FULL + strength * (2 * (255 * rank + 127) - 255 * cells)
    return np.where((q < levels - 1) & passes, q + 1, q).astype(np.uint8)


# --- colour spaces and the nearest colour ------------------------------------------------

def decoded(x):
    """The sRGB transfer function's inverse on 0..1."""
    x = np.asarray(x, dtype=np.float64)
    return np.where(x <= 0.04045, x / 12.92, ((x + 0.055) / 1.055) ** 2.4)


LINEAR16 = np.floor(65535.0 * decoded(np.arange(256) / 255.0) + 0.5).astype(np.int64)
MIDPOINTS = 65535.0 * decoded((np.arange(255) + 0.5) / 255.0)


def srgb_of_linear16(v):
    """The 8-bit sRGB value of linear levels v / 65535: how many midpoints between codes lie at
    or below v."""
    return np.searchsorted(MIDPOINTS, np.asarray(v, dtype=np.float64), side="right").astype(np.int64)


def match_points(space, rgb):
    """Where 8-bit sRGB colours (..., 3) lie in the match space, in whole steps: sRGB values as
    they are, linear light x 2^30 and Oklab x 2^28, rounded (int64), so that distances are exact
    and equal ones tie."""
    rgb = np.asarray(rgb, dtype=np.int64)
    if space == "srgb":
        return rgb
    lin = decoded(rgb / 255.0)
    if space == "linear":
        return np.floor(lin * 2.0 ** 30 + 0.5).astype(np.int64)
    r, g, b = lin[..., 0], lin[..., 1], lin[..., 2]
    l_ = np.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b)
    m_ = np.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b)
    s_ = np.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b)
    lab = np.stack([0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
                    1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
                    0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_], axis=-1)
    return np.floor(lab * 2.0 ** 28 + 0.5).astype(np.int64)


def squared_distances(space, rgb, colours):
    """(..., n): squared distance of each colour of rgb to each of the n colours, exact."""
    p = match_points(space, rgb)[..., None, :]
    q = match_points(space, colours)
    return ((p - q) ** 2).sum(axis=-1)


def nearest(space, rgb, colours):
    """The index of the nearest of `colours` to each colour of rgb, the lowest among equals."""
    return np.argmin(squared_distances(space, rgb, colours), axis=-1).astype(np.uint8)


def near_tie(space, rgb, colours, a, b):
    """Where indices a and b are as near as each other but for a cube root rounded otherwise on
    another machine (Oklab only: the other spaces' steps are exact)."""
    if space != "oklab":
        return np.zeros(np.shape(a), dtype=bool)
    d = squared_distances(space, rgb, colours)
    da = np.take_along_axis(d, np.asarray(a, dtype=np.int64)[..., None], axis=-1)[..., 0]
    db = np.take_along_axis(d, np.asarray(b, dtype=np.int64)[..., None], axis=-1)[..., 0]
    gap = np.abs(da - db)
    return (gap > 0) & (gap < 2 ** 32)


# --- palettes ------------------------------------------------------------------------------

def hex_colours(text):
    return np.array([[int(c[i:i + 2], 16) for i in (1, 3, 5)] for c in text.split()], dtype=np.uint8)


# (native, measured or None): the measured colours are those the engine's table gives.
PRESETS = {
    "bw": (hex_colours("#000000 #ffffff"), None),
    "gray4": (np.repeat(level_grays(4)[:, None], 3, axis=1), None),
    "gray16": (np.repeat(level_grays(16)[:, None], 3, axis=1), None),
    "bwr": (hex_colours("#000000 #ffffff #ff0000"), None),
    "bwy": (hex_colours("#000000 #ffffff #ffff00"), None),
    "bwry": (hex_colours("#000000 #ffffff #ffff00 #ff0000"), None),
    "acep7": (hex_colours("#000000 #ffffff #00ff00 #0000ff #ff0000 #ffff00 #ff8000"),
              hex_colours("#191e21 #f1f1f1 #53a428 #31318f #d20e13 #f3cf11 #b85e1c")),
    "spectra6": (hex_colours("#000000 #ffffff #ffff00 #ff0000 #0000ff #00ff00"),
                 hex_colours("#212122 #b9b1b1 #c8af4b #610e0e #4152a0 #193d1e")),
}


def preset(name):
    """(native, measured) of a preset."""
    native, measured = PRESETS[name]
    return native, (native if measured is None else measured)


def palette_of_pairs(pairs):
    """(native, measured) from a list of (measured, native) RGB triples."""
    return (np.array([n for _, n in pairs], dtype=np.uint8), np.array([m for m, _ in pairs], dtype=np.uint8))


# --- colour error diffusion -------------------------------------------------------------

def taps(name):
    """(divisor, [(dx, dy, weight)]) of a diffusion matrix from its textbook layout."""
    divisor, at, weights = reference.DIFFUSION[name]
    return divisor, [(i - at, dy, w) for dy, row in enumerate(weights) for i, w in enumerate(row) if w]


def extremes(measured):
    """The darkest and lightest entry by the measured colours' luminance, the first of equals."""
    y = decoded(np.asarray(measured, dtype=np.float64) / 255.0) @ np.array([0.2126, 0.7152, 0.0722])
    return int(np.argmin(y)), int(np.argmax(y))


def colour_diffusion(rgb, palette, method="floyd-steinberg", space="oklab", strength=FULL, serpentine=False):
    """Palette indices. Per pixel in the order of travel, per channel in linear light of
    1/65535 steps: q = floor((E + D // 2) / D), v = linear16(pixel) + q clamped to 0..65535
    (below full strength widened by ceil(65535 x 65536 / S) each way, at most 16 x 65535); the
    index of the measured colour nearest to the 8-bit colour of linear16(pixel) + floor((q S +
    32768) / 65536) clamped (S the strength in 1/65536), or where another space chooses a colour
    more than 1.1 times as far in linear light as the nearest in light, that one; the whole error
    v - linear16(measured) to each tap inside the picture. Pure black and white become the
    darkest and lightest entry, with no error in or out."""
    _, measured = palette
    dark, light = extremes(measured)
    divisor, matrix = taps(method)
    h, w, _ = rgb.shape
    mine = LINEAR16[measured.astype(np.int64)]
    points = match_points(space, measured)
    in_light = match_points("linear", measured)
    known = {}
    err = np.zeros((h, w, 3), dtype=np.int64)
    out = np.zeros((h, w), dtype=np.uint8)
    lin = LINEAR16[rgb.astype(np.int64)]
    past = 0 if strength >= FULL else min(16 * 65535, -(-65535 * 65536 // strength) if strength else 16 * 65535)
    for y in range(h):
        backwards = serpentine and y % 2 == 1
        for x in (range(w - 1, -1, -1) if backwards else range(w)):
            q = (err[y, x] + divisor // 2) // divisor
            v = np.clip(lin[y, x] + q, -past, 65535 + past)
            chosen = np.clip(lin[y, x] + ((q * strength + 32768) >> 16), 0, 65535)
            total = int(rgb[y, x].astype(np.int64).sum())
            if total in (0, 765):
                k = dark if total == 0 else light
                v = mine[k]
            else:
                code = tuple(int(c) for c in srgb_of_linear16(chosen))
                k = known.get(code)
                if k is None:
                    d = ((match_points(space, np.array(code)) - points) ** 2).sum(axis=-1)
                    k = known[code] = int(np.argmin(d))
                if space != "linear":
                    # the choice gives way to the nearest in light where it is more than 1.1
                    # times as far in light
                    n = int(np.argmin(((match_points("linear", np.array(code)) - in_light) ** 2).sum(axis=-1)))
                    far = ((chosen - mine[k]) ** 2).sum(), ((chosen - mine[n]) ** 2).sum()
                    if far[0] * 100 > far[1] * 121:
                        k = n
            out[y, x] = k
            e = v - mine[k]
            for dx, dy, weight in matrix:
                nx = x - dx if backwards else x + dx
                if 0 <= nx < w and y + dy < h:
                    err[y + dy, nx] += e * weight
    return out


# --- the palette's pattern dither ---------------------------------------------------------

def plan(colour, palette, n, space="oklab", known=None):
    """The n palette indices that mix to a colour: e = 0; n times, a = goal + e clamped, the
    nearest measured colour to a's 8-bit colour joins, e += goal - its linear light; sorted
    lightest first (13933 R + 46871 G + 4732 B of measured linear light, equal ones by index).
    Black's plan is the darkest entry alone, white's the lightest."""
    _, measured = palette
    if tuple(np.asarray(colour).tolist()) in ((0, 0, 0), (255, 255, 255)):
        return [extremes(measured)[0 if np.asarray(colour)[0] == 0 else 1]] * n
    mine = LINEAR16[measured.astype(np.int64)]
    points = match_points(space, measured)
    known = {} if known is None else known
    goal = LINEAR16[np.asarray(colour, dtype=np.int64)]
    e = np.zeros(3, dtype=np.int64)
    times = np.zeros(len(measured), dtype=np.int64)
    for _ in range(n):
        code = tuple(int(c) for c in srgb_of_linear16(np.clip(goal + e, 0, 65535)))
        k = known.get(code)
        if k is None:
            k = known[code] = int(np.argmin(((match_points(space, np.array(code)) - points) ** 2).sum(axis=-1)))
        times[k] += 1
        e += goal - mine[k]
    luminance = 13933 * mine[:, 0] + 46871 * mine[:, 1] + 4732 * mine[:, 2]
    order = sorted(range(len(measured)), key=lambda k: (-int(luminance[k]), k))
    return [k for k in order for _ in range(times[k])]


def grid_colour(c):
    """The grid point a channel value's plan is made for: (c + 2) // 4 steps of 4, at most 255."""
    return np.minimum((np.asarray(c, dtype=np.int64) + 2) // 4 * 4, 255)


def palette_ordered(rgb, palette, m, space="oklab", strength=FULL):
    """Palette indices: the plan of each pixel's grid colour (N = min(T, 64) entries), entry
    j = floor(N (65536 T + S (2 M + 1 - T)) / (2 T 65536)) at a pixel of rank M."""
    h, w, _ = rgb.shape
    cells = m.size
    n = min(cells, 64)
    rank = tiled(m, h, w)
    j = np.minimum(n * (FULL * cells + strength * (2 * rank + 1 - cells)) // (2 * cells * FULL), n - 1)
    grid = grid_colour(rgb)
    plans, known = {}, {}
    out = np.zeros((h, w), dtype=np.uint8)
    for y in range(h):
        for x in range(w):
            key = tuple(int(c) for c in grid[y, x])
            if key not in plans:
                plans[key] = plan(key, palette, n, space, known)
            out[y, x] = plans[key][j[y, x]]
    return out


# --- device forms ---------------------------------------------------------------------------

def packed_bits(count):
    """The fewest of 1, 2, 4 and 8 bits that hold `count` values."""
    return next(b for b in (1, 2, 4, 8) if count <= 1 << b)


def pack(values, bits):
    """Rows of values packed most significant bit first, each row padded to a byte."""
    h, w = values.shape
    shifts = np.arange(bits - 1, -1, -1)
    bitplane = ((values[..., None].astype(np.uint16) >> shifts) & 1).reshape(h, w * bits).astype(np.uint8)
    return np.packbits(bitplane, axis=1, bitorder="big")


def two_ink_roles(native):
    """(black, colour) indices of a three-colour palette: the darkest by Rec. 709 luma is black,
    the lightest paper, the other the colour."""
    luma = native.astype(np.int64) @ np.array([13933, 46871, 4732])
    order = [int(i) for i in np.argsort(luma, kind="stable")]
    return order[0], order[1]


def two_planes(indices, native, ink_is_zero=False):
    """The black plane's packed rows, then the colour plane's: a set bit where that ink goes
    (clear with ink_is_zero; padding bits stay clear)."""
    black, colour = two_ink_roles(native)
    planes = []
    for ink in (black, colour):
        bits = (indices == ink).astype(np.uint8)
        if ink_is_zero:
            bits ^= 1
        planes.append(np.packbits(bits, axis=1, bitorder="big"))
    return np.concatenate(planes, axis=0)
