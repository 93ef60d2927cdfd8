"""Every front end takes and refuses an option's value alike: the tool (--NAME=VALUE), the C
API (bmpdither_options_set), Python (NAME=VALUE as a str) and, with --js, JavaScript (the
WebAssembly engine through the npm package). Each row is (option, the tool's spelling, taken?);
a front end that lacks the option (the table's `lacking`) is left out of its row. The spellings
that the front ends disagreed on before the one table are among them.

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
    failures = 0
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


if __name__ == "__main__":
    main()
