"""Every front end takes and refuses an option's value alike: the tool (--NAME=VALUE), the C
API (bmpdither_options_set), Python (NAME=VALUE as a str) and, with --js, JavaScript (the
WebAssembly engine through the npm package). Each row is (option, the tool's spelling, taken?);
a front end that lacks the option (the table's `lacking`) is left out of its row. The spellings
that the front ends disagreed on before the one table are among them.

The options left out are at the same defaults in the tool and in Python: for each set of DEFAULTS
given alike, both write the same bytes from a picture whose outputs tell those defaults apart
(a cover fit, where the recommended gravity, attention, cuts elsewhere than the centre).

Usage: option_parity_test.py BMPDITHER LIBRARY PYTHON_PACKAGE_DIR WORKDIR [--js JS_PACKAGE_DIR]"""
import ctypes
import json
import os
import subprocess
import sys

# True: taken; False: refused; "tiff": taken where the build writes TIFF (native), else refused
# as a format it cannot write
ROWS = [
    ("method", "Atkinson", True), ("method", "floyd-steinberg", True), ("method", "atkinsn", False),
    ("palette", "color", True), ("palette", "rgb", False), ("format", "tif", "tiff"), ("format", "PBM", True),
    ("format", "gif", False), ("pixel-form", "index", True), ("pixel-form", "bits", False),
    ("pad", "#fff", True), ("pad", "White", True), ("pad", "#12345", False), ("pad", "purple", False),
    ("colors", "ACEP7", True), ("colors", "#000000,#FFFFFF", True), ("colors", "acep8", False),
    ("levels", "1", False), ("levels", "4", True), ("levels", "257", False), ("gamma", "0", False),
    ("gamma", "2.2", True), ("gamma", "101", False), ("dot-gain", "30", False), ("dot-gain", "12.5", True),
    ("resize", "8x", True), ("resize", "0x0", False), ("crop", "2x2+0+0", True), ("crop", "2x2+1", False),
    ("rotate", "90", True), ("rotate", "45", False), ("depth", "3", False), ("depth", "8", True),
    ("strength", "1.5", False), ("strength", "0.5", True), ("gray", "Rec709", True), ("gray", "luma", False),
    ("fit", "stretch", False), ("gravity", "North", True), ("device", "thermal-58mm", True),
    ("device", "nonesuch", False), ("brightness", "150", False), ("sharpen", "11", False),
    ("match", "lab", False), ("gamut", "clip", True),
]
TOOL, PYTHON, WASM = 1, 2, 4

# Sets of options given alike to the tool and to Python, the rest at each one's defaults: the
# picture ("chart", or "chart-p8", its 8-bit palette copy), the options, and whose defaults the
# set shows (the packages' method, gray, palette and gravity differ from the module's).
DEFAULTS = [
    ("chart", {}, "method, gray, serpentine, levels, invert, background, format"),
    ("chart", {"resize": "48x48", "fit": "cover"}, "gravity, filter"),
    ("chart", {"resize": "64x"}, "fit, filter"),
    ("chart", {"colors": "ACEP7"}, "match, gamut, strength"),
    ("chart", {"levels": "4", "method": "bayer8"}, "depth"),
    ("chart", {"device": "thermal-58mm"}, "the device's own"),
    ("chart-p8", {}, "palette"),
]

JS = r"""
import * as b from './index.mjs';
await b.init();
const ppm = new Uint8Array(Buffer.from('P6\n4 4\n255\n' + '\x80\x40\x20'.repeat(16), 'latin1'));
const camel = (n) => n.replace(/-([a-z])/g, (_, c) => c.toUpperCase());
const out = [];
for (const [name, value] of JSON.parse(process.argv[1])) {
    try { b.ditherBmp(ppm, { [camel(name)]: value }); out.push([true, '']); }
    catch (e) { out.push([false, `${e.code} ${e.reason}`]); }
}
console.log(JSON.stringify(out));
"""


def main():
    tool, library, package, work = sys.argv[1:5]
    js = sys.argv[6] if len(sys.argv) > 6 and sys.argv[5] == "--js" else None
    os.makedirs(work, exist_ok=True)
    src = os.path.join(work, "parity.ppm")
    with open(src, "wb") as f:
        f.write(b"P6\n4 4\n255\n" + b"\x80\x40\x20" * 16)
    sys.path.insert(0, package)
    os.environ["BMPDITHER_LIBRARY"] = library
    import bmpdither
    from bmpdither import _library as L

    lib = L.lib
    lacking = {}
    for i in range(lib.bmpdither_option_count()):
        o = L.OptionRecord()
        lib.bmpdither_option_info_sized(i, ctypes.byref(o), ctypes.sizeof(o))
        lacking[o.name.decode()] = o.lacking
    lib.bmpdither_can_write.argtypes = (ctypes.c_int,)
    native_tiff = bool(lib.bmpdither_can_write(4))

    answers = {}  # front end: [(taken, why)] a row each
    error = L.ErrorRecord()
    for name, value, _ in ROWS:
        lacks = lacking[name]
        if not lacks & TOOL:
            out = os.path.join(work, "parity.bmp")
            r = subprocess.run([tool, f"--{name}={value}", src, out], capture_output=True, text=True)
            answers.setdefault("tool", []).append((r.returncode == 0, r.stderr.strip()))
        options = L.recommended_options()
        rc = lib.bmpdither_options_set(ctypes.byref(options), name.encode(), value.encode(), ctypes.byref(error))
        answers.setdefault("C", []).append((rc == 999, error.reason.decode()))
        if not lacks & PYTHON:
            try:
                bmpdither.dither_file(src, os.path.join(work, "parity-py.bmp"), **{name.replace("-", "_"): value})
                answers.setdefault("Python", []).append((True, ""))
            except bmpdither.OptionError as e:
                answers.setdefault("Python", []).append((False, str(e)))
    if js is not None:
        given = [[n, v] for n, v, _ in ROWS if not lacking[n] & WASM]
        r = subprocess.run(["node", "--input-type=module", "-e", JS, json.dumps(given)], cwd=js, capture_output=True,
                           text=True, check=True)
        answers["JavaScript"] = [tuple(a) for a in json.loads(r.stdout)]
    failures = same_defaults(tool, bmpdither, work)
    for front, got in answers.items():
        rows = [row for row in ROWS if not lacking[row[0]] & {"tool": TOOL, "Python": PYTHON, "JavaScript": WASM,
                                                              "C": 0}[front]]
        for (name, value, want), (taken, why) in zip(rows, got):
            if want == "tiff":  # the C setter takes a format this build cannot write only where it writes it
                want = native_tiff if front != "JavaScript" else False
                if not taken and "cannot write TIFF" not in why:
                    want = None
            if taken != want:
                failures += 1
                print(f"FAIL {front}: {name}={value}: {'taken' if taken else 'refused: ' + why}")
    print(f"{len(ROWS)} spellings through {', '.join(answers)}: {failures} failures")
    sys.exit(1 if failures else 0)


def same_defaults(tool, bmpdither, work):
    """The failures of DEFAULTS: the tool's output and Python's for the same options differ."""
    from PIL import Image

    chart = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "samples", "chart.bmp")
    palette_picture = os.path.join(work, "chart-p8.bmp")
    Image.open(chart).convert("P", palette=Image.ADAPTIVE, colors=64).save(palette_picture)
    failures = 0

    def both(picture, options):
        src = palette_picture if picture == "chart-p8" else chart
        tool_out, python_out = os.path.join(work, "defaults-tool.bmp"), os.path.join(work, "defaults-py.bmp")
        subprocess.run([tool] + [f"--{k}={v}" for k, v in options.items()] + [src, tool_out], check=True,
                       capture_output=True)
        bmpdither.dither_file(src, python_out, **{k.replace("-", "_"): v for k, v in options.items()})
        with open(tool_out, "rb") as a, open(python_out, "rb") as b:
            return a.read(), b.read()

    for picture, options, shows in DEFAULTS:
        by_tool, by_python = both(picture, options)
        if by_tool != by_python:
            failures += 1
            print(f"FAIL defaults: the tool and Python write different bytes for {picture} {options} ({shows})")
    # the fixture tells the gravities apart, so a front end centring its cover fit fails above
    cover = {"resize": "48x48", "fit": "cover"}
    if both("chart", cover) == both("chart", {**cover, "gravity": "center"}):
        failures += 1
        print("FAIL defaults: a cover fit of the chart cuts the same window by attention as by the centre")
    print(f"{len(DEFAULTS)} sets of options through the tool and Python: {failures} failures")
    return failures


if __name__ == "__main__":
    main()
