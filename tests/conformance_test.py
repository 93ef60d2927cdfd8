"""Runs every file of the BMP suite through the library and compares with the manifest.

Accepted files are checked pixel by pixel against an independent decoding (Pillow, or the
numpy bitfield decoder where Pillow refuses the masks). Refused files must be refused with
the manifest's code and reason. Usage: conformance_test.py LIBRARY TOOL SUITE MANIFEST WORKDIR
"""
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "python"))
import bmpref  # noqa: E402


def load_manifest(path):
    entries = {}
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].rstrip()
        if not line:
            continue
        name, outcome, *reason = line.split(None, 2)
        entries[name] = (outcome, reason[0] if reason else "")
    return entries


def main():
    lib_path, tool, suite, manifest_path, work = sys.argv[1:6]
    if not os.path.isdir(suite):
        print(f"SKIP: no BMP suite at {suite}")
        return 77
    lib = bmpref.Library(lib_path)
    manifest = load_manifest(manifest_path)
    os.makedirs(work, exist_ok=True)
    files = sorted(f"{d}/{n}" for d in ("g", "q", "b") if os.path.isdir(os.path.join(suite, d))
                   for n in os.listdir(os.path.join(suite, d)) if n.endswith(".bmp"))
    failures = []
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
    for folder in "gqb":
        print(f"{folder}/: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.get(folder, {}).items())))
    return bmpref.report(len(files), failures)


if __name__ == "__main__":
    sys.exit(main())
