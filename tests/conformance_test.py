"""Runs every file of the BMP suite through the library and compares with the manifest, and
the TIFF layouts that only libtiff's RGBA reader decodes (old-style JPEG in strips and tiles,
subsampled YCbCr, CIE L*a*b*) and JPEG in tiles through the tool, against libtiff's own
tiff2rgba.

Accepted files are checked pixel by pixel against an independent decoding (Pillow, or the
numpy bitfield decoder where Pillow refuses the masks; RLE by the test's own decoder, checked
against ImageMagick where it decodes the file; tiff2rgba for the TIFF files). Refused
files must be refused with the manifest's code and reason.
Usage: conformance_test.py LIBRARY TOOL SUITE MANIFEST WORKDIR
"""
import io
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "python"))
sys.path.insert(0, os.path.join(HERE, "..", "fuzz"))
import bmpref  # noqa: E402
import handmade  # noqa: E402


def load_manifest(path):
    entries = {}
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].rstrip()
        if not line:
            continue
        name, outcome, *reason = line.split(None, 2)
        entries[name] = (outcome, reason[0] if reason else "")
    return entries


def tiff_cases(work):
    """(name, bytes) of TIFF layouts read through libtiff's RGBA reader or in tiles."""
    rng = np.random.default_rng(11)
    # smooth colour with a little noise, so that JPEG keeps it close
    rgb = np.array(Image.fromarray(rng.integers(0, 256, (14, 15, 3), dtype=np.uint8)).resize((234, 212)))
    rgb = np.clip(rgb.astype(np.int64) + rng.integers(-6, 7, rgb.shape), 0, 255).astype(np.uint8)

    def jpeg(a):
        buf = io.BytesIO()
        Image.fromarray(a).save(buf, "JPEG", quality=90, subsampling=2)
        return buf.getvalue()

    def tiffcp(a, *flags):
        src, dst = os.path.join(work, "cp-in.tif"), os.path.join(work, "cp-out.tif")
        Image.fromarray(a).save(src)
        subprocess.run(["tiffcp", *flags, src, dst], check=True, capture_output=True)
        return open(dst, "rb").read()

    def lab(a):
        buf = io.BytesIO()
        Image.fromarray(a).convert("LAB").save(buf, "TIFF")
        return buf.getvalue()

    tile = np.zeros((224, 240, 3), np.uint8)
    tile[:212, :234] = rgb
    return [
        ("old-style JPEG, one strip, 2x2 subsampling", handmade.ojpeg_tiff(jpeg(rgb), 234, 212)),
        ("old-style JPEG, one tile, 2x2 subsampling", handmade.ojpeg_tiff(jpeg(tile), 234, 212, tiled=True)),
        ("old-style JPEG, 4:4:4", handmade.ojpeg_tiff(jpeg(rgb), 234, 212, subsampling=(1, 1))),
        ("YCbCr 2x2 uncompressed, strips of 16 rows", handmade.ycbcr_tiff(rgb, (2, 2), rows_per_strip=16)),
        ("YCbCr 2x1 uncompressed, one strip", handmade.ycbcr_tiff(rgb, (2, 1))),
        ("YCbCr 4x2 uncompressed, strips of 2 rows", handmade.ycbcr_tiff(rgb[:, :232], (4, 2), rows_per_strip=2)),
        ("JPEG YCbCr in 16 x 16 tiles", tiffcp(rgb, "-t", "-w", "16", "-l", "16", "-c", "jpeg")),
        ("JPEG YCbCr in 64 x 48 tiles", tiffcp(rgb, "-t", "-w", "64", "-l", "48", "-c", "jpeg")),
        ("JPEG YCbCr in strips of 16 rows", tiffcp(rgb, "-r", "16", "-c", "jpeg")),
        ("CIE L*a*b*", lab(rgb)),
    ]


def check_tiffs(tool, work):
    """Each case through the tool, against tiff2rgba's pixels: failures, and how many ran."""
    if shutil.which("tiff2rgba") is None or shutil.which("tiffcp") is None:
        print("SKIP: the TIFF layouts need libtiff's tools (libtiff-tools)")
        return [], 0
    version = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
    if "TIFF" not in version.split("Formats read:")[-1].split(";")[0]:
        print("SKIP: this build reads no TIFF")
        return [], 0
    failures = []
    cases = tiff_cases(work)
    for i, (name, data) in enumerate(cases):
        src, ref, out = (os.path.join(work, f"tiff-{i}.{ext}") for ext in ("tif", "rgba.tif", "pbm"))
        open(src, "wb").write(data)
        r = subprocess.run(["tiff2rgba", "-c", "none", src, ref], capture_output=True, text=True)
        if r.returncode != 0:
            failures.append(f"{name}: tiff2rgba cannot read it: {r.stderr.strip()}")
            continue
        r = subprocess.run([tool, "-q", "--module", "-f", "pbm", src, out], capture_output=True, text=True)
        if r.returncode != 0:
            failures.append(f"{name}: {r.stderr.strip()}")
            continue
        rgba = np.array(Image.open(ref).convert("RGBA")).astype(np.int64)  # opaque: alpha 255
        gray = (rgba[..., :3].sum(axis=2) // 3).astype(np.uint8)
        got = np.array(Image.open(out).convert("L"))
        want = bmpref.dither(gray, bottom_up=False)
        if got.shape != want.shape:
            failures.append(f"{name}: shape {got.shape}, tiff2rgba {want.shape}")
        elif not np.array_equal(got, want):
            failures.append(f"{name}: {np.count_nonzero(got != want)} pixels differ from tiff2rgba's")
    print(f"TIFF layouts: {len(cases) - len(failures)} of {len(cases)} as tiff2rgba reads them")
    return failures, len(cases)


def main():
    lib_path, tool, suite, manifest_path, work = sys.argv[1:6]
    os.makedirs(work, exist_ok=True)
    tiff_failures, tiff_count = check_tiffs(tool, work)
    if not os.path.isdir(suite):
        print(f"SKIP: no BMP suite at {suite}")
        for f in tiff_failures:
            print("FAIL:", f)
        return 1 if tiff_failures else 0 if tiff_count else 77
    lib = bmpref.Library(lib_path)
    manifest = load_manifest(manifest_path)
    files = sorted(f"{d}/{n}" for d in ("g", "q", "b") if os.path.isdir(os.path.join(suite, d))
                   for n in os.listdir(os.path.join(suite, d)) if n.endswith(".bmp"))
    failures = list(tiff_failures)
    counts = {}
    for name in files:
        src = os.path.join(suite, name)
        out = os.path.join(work, name.replace("/", "_"))
        if os.path.exists(out):
            os.remove(out)
        code = lib.dither(src, out)
        outcome = bmpref.RESULT_NAMES.get(code, str(code))
        want = manifest.get(name)
        counts.setdefault(name[0], {}).setdefault(outcome, 0)
        counts[name[0]][outcome] += 1
        if want is None:
            failures.append(f"{name}: not in the manifest (got {outcome})")
            continue
        if name.startswith("g/") and want[0] != "ok":
            failures.append(f"{name}: the manifest must accept every good file")
        if outcome != want[0]:
            failures.append(f"{name}: expected {want[0]}, got {outcome}")
            continue
        if outcome == "ok":
            try:
                got, height = bmpref.output_pixels(out)
                expect = bmpref.dither(bmpref.expected_gray(src), bottom_up=height > 0)
                if got.shape != expect.shape:
                    failures.append(f"{name}: shape {got.shape}, expected {expect.shape}")
                elif not np.array_equal(got, expect):
                    bad = np.argwhere(got != expect)
                    failures.append(f"{name}: {len(bad)} pixels differ, first at row {bad[0][0]}, column {bad[0][1]}")
            except Exception as e:  # an unreadable output or no independent decoding
                failures.append(f"{name}: {type(e).__name__}: {e}")
        else:
            if os.path.exists(out):
                failures.append(f"{name}: refused but an output was written")
            msg = subprocess.run([tool, src, out], capture_output=True, text=True).stderr.strip()
            if want[1] not in msg or not msg.startswith("bmpdither: "):
                failures.append(f"{name}: reason '{msg}' does not contain '{want[1]}'")
    missing = sorted(set(manifest) - set(files))
    failures += [f"{name}: in the manifest but not in the suite" for name in missing]
    if bmpref.rle_without_peer:
        print("RLE pictures checked against the test's RLE decoder alone (ImageMagick gave no pixels): "
              + ", ".join(bmpref.rle_without_peer))
    for folder in "gqb":
        print(f"{folder}/: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.get(folder, {}).items())))
    return bmpref.report(len(files), failures)


if __name__ == "__main__":
    sys.exit(main())
