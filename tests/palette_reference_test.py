"""The palette components (through palette_probe) against the numpy references of
python/tests/reference_palette.py: levels and the full-range ordered rule, the nearest colour in
each space, measured colours, strength, colour diffusion, the palette's pattern dither, and the
packed and two-plane forms. Usage: palette_reference_test.py PALETTE_PROBE"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "python", "tests"))
import reference  # noqa: E402
import reference_palette as ref  # noqa: E402

MEASURED = "#202020=#000000,#d8d8d0=#ffffff,#b02020=#ff0000"  # a three-ink panel as measured


def probe(exe, *args, data=b""):
    r = subprocess.run([exe, *map(str, args)], input=data, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError(f"palette_probe {' '.join(map(str, args))}: {r.stderr.decode().strip()}")
    return r.stdout


def photo(w, h, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    base = np.stack([x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x + 2 * y) * 255 // (w + 2 * h)], axis=2)
    return np.clip(base + rng.integers(-30, 31, (h, w, 3)), 0, 255).astype(np.uint8)


def palette_of(exe, colour_list):
    lines = probe(exe, "palette", colour_list).decode().split()
    native = ref.hex_colours(" ".join(lines[0::2]))
    measured = ref.hex_colours(" ".join(lines[1::2]))
    return native, measured


def check_palettes(exe, fail):
    for name in ref.PRESETS:
        native, measured = ref.preset(name)
        got = palette_of(exe, name)
        if not (np.array_equal(got[0], native) and np.array_equal(got[1], measured)):
            fail(f"preset {name}: the engine's colours differ from the reference's")
    native, measured = palette_of(exe, MEASURED)
    want = ref.palette_of_pairs([((0x20,) * 3, (0,) * 3), ((0xd8, 0xd8, 0xd0), (255,) * 3), ((0xb0, 0x20, 0x20), (255, 0, 0))])
    if not (np.array_equal(native, want[0]) and np.array_equal(measured, want[1])):
        fail("MEASURED=NATIVE pairs parse to other colours")


def check_levels(exe, fail):
    gray = np.random.default_rng(1).integers(0, 256, (37, 53), dtype=np.uint8)
    for name in ("bayer2", "bayer8", "bayer16", "cluster6", "threshold"):
        m = reference.ORDERED[name][0]
        for levels in (2, 3, 4, 16, 256):
            for strength in (ref.FULL, 0, ref.strength_steps(0.6)):
                got = np.frombuffer(probe(exe, "levels", name, levels, strength, 53, data=gray.tobytes()), np.uint8)
                want = ref.full_range_ordered(gray, m, levels, strength)
                if not np.array_equal(got.reshape(gray.shape), want):
                    fail(f"levels {name} L={levels} strength {strength}: {int(np.sum(got.reshape(gray.shape) != want))} pixels differ")


def check_match(exe, fail):
    colours = np.random.default_rng(2).integers(0, 256, (20000, 3), dtype=np.uint8)
    for colour_list in ("acep7", "spectra6", "bwry", MEASURED):
        _, measured = palette_of(exe, colour_list)
        for space in ("oklab", "linear", "srgb"):
            got = np.frombuffer(probe(exe, "match", space, colour_list, data=colours.tobytes()), np.uint8)
            want = ref.nearest(space, colours, measured)
            wrong = (got != want) & ~ref.near_tie(space, colours, measured, got, want)
            if wrong.any():
                fail(f"match {colour_list} {space}: {int(wrong.sum())} colours differ")


def check_diffusion(exe, fail):
    rgb = photo(29, 17, 3)
    cases = [("floyd-steinberg", "acep7", "oklab", ref.FULL, 0), ("atkinson", "spectra6", "linear", ref.FULL, 1),
             ("jarvis", MEASURED, "srgb", ref.strength_steps(0.75), 0), ("sierra-lite", "bwry", "oklab", 0, 1),
             ("stucki", "acep7", "oklab", ref.strength_steps(0.5), 0)]
    for method, colour_list, space, strength, serpentine in cases:
        palette = palette_of(exe, colour_list)
        want = ref.colour_diffusion(rgb, palette, method, space, strength, bool(serpentine))
        for threads in (1, 3):
            got = np.frombuffer(probe(exe, "diffuse", method, colour_list, space, strength, serpentine, threads, 29,
                                      data=rgb.tobytes()), np.uint8).reshape(want.shape)
            if not np.array_equal(got, want):
                fail(f"diffuse {method} {colour_list} {space} strength {strength} serpentine {serpentine} "
                     f"on {threads} threads: {int(np.sum(got != want))} pixels differ")


def check_ordered(exe, fail):
    rgb = photo(31, 19, 4)
    for method, colour_list, space, strength in (("bayer8", "acep7", "oklab", ref.FULL), ("bayer2", MEASURED, "linear", ref.FULL),
                                          ("cluster4", "spectra6", "srgb", ref.strength_steps(0.4))):
        palette = palette_of(exe, colour_list)
        want = ref.palette_ordered(rgb, palette, reference.ORDERED[method][0], space, strength)
        got = np.frombuffer(probe(exe, "ordered", method, colour_list, space, strength, 2, 31, data=rgb.tobytes()), np.uint8)
        if not np.array_equal(got.reshape(want.shape), want):
            fail(f"ordered {method} {colour_list} {space} strength {strength}: {int(np.sum(got.reshape(want.shape) != want))} pixels differ")


def check_forms(exe, fail):
    rng = np.random.default_rng(5)
    for bits in (1, 2, 4, 8):
        for w in (1, 7, 8, 9, 30):
            values = rng.integers(0, 1 << bits, (5, w), dtype=np.uint8)
            got = probe(exe, "pack", bits, w, data=values.tobytes())
            if got != ref.pack(values, bits).tobytes():
                fail(f"pack {bits} bits, width {w}")
    if [ref.packed_bits(n) for n in (2, 3, 4, 5, 16, 17, 256)] != [1, 2, 2, 4, 4, 8, 8]:
        fail("packed_bits")
    native, _ = palette_of(exe, MEASURED)
    indices = rng.integers(0, 3, (9, 21), dtype=np.uint8)
    for ink_is_zero in (0, 1):
        got = probe(exe, "planes", MEASURED, ink_is_zero, 21, data=indices.tobytes())
        if got != ref.two_planes(indices, native, bool(ink_is_zero)).tobytes():
            fail(f"two planes, ink is zero: {ink_is_zero}")


def main():
    exe = sys.argv[1]
    failures = []
    for check in (check_palettes, check_levels, check_match, check_diffusion, check_ordered, check_forms):
        try:
            check(exe, failures.append)
        except Exception as e:  # noqa: BLE001 - a broken check is a failure, not a crash
            failures.append(f"{check.__name__}: {type(e).__name__}: {e}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
