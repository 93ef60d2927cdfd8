"""What the tool writes, as a user names it: every extension --list-formats shows for a format
it writes, read back by ImageMagick's identify (or by the bytes where no peer reads the form)."""
import re
import subprocess

import numpy as np
import pytest
from PIL import Image

# identify's word for each written format; None: no peer reads it, the first bytes tell
IDENTIFIED = {"bmp": {"BMP", "BMP3"}, "png": {"PNG"}, "pbm": {"PBM", "PGM", "PPM", "PAM"}, "tiff": {"TIFF"},
              "escpos": None, "raw": None, "c": None}
FIRST_BYTES = {"escpos": b"\x1b@\x1dv0", "c": b"/*"}


def list_formats(tool):
    rows = [line.split() for line in tool("--list-formats").stdout.decode().splitlines()]
    return [(r[0], r[2] != "-", [w for w in r if w.startswith(".")]) for r in rows]


def test_list_formats_columns_line_up(tool):
    # key, read, write (two words or "-"), extensions, description: each cell as wide on every row
    cells = r"^(\S+ +)(\S+ +)(write \S+ +|- +)((?:\.\S+ )+ *)\S"
    widths = {tuple(len(c) for c in re.match(cells, line).groups())
              for line in tool("--list-formats").stdout.decode().splitlines()}
    assert len(widths) == 1, widths


def test_every_listed_extension_of_a_written_format_is_written(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(np.tile(np.arange(0, 256, 4, dtype=np.uint8), (24, 1))).save(src)
    seen = 0
    for key, writes, extensions in list_formats(tool):
        if not writes:
            continue
        for ext in extensions:
            out = tmp_path / f"out{ext}"
            tool(src, out)
            seen += 1
            if IDENTIFIED[key] is None:
                head = out.read_bytes()
                assert head.startswith(FIRST_BYTES.get(key, b"")) and len(head) >= 64 * 24 // 8, (key, ext)
                continue
            what = subprocess.run(["/usr/bin/identify", "-format", "%m %w %h", str(out)], capture_output=True,
                                  check=True, text=True).stdout.split()
            assert what[0] in IDENTIFIED[key] and what[1:] == ["64", "24"], (ext, what)
    assert seen >= 12  # .dib, .prn and .pam among them


def test_pam_holds_what_pgm_and_ppm_hold(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(np.tile(np.arange(0, 256, 4, dtype=np.uint8), (8, 1))).save(src)
    for options, mode in ((["-l", "4"], "GRAYSCALE"), (["-c", "bwr"], "RGB")):
        tool(*options, src, tmp_path / "out.pam")
        tool(*options, src, tmp_path / ("out.pgm" if mode == "GRAYSCALE" else "out.ppm"))
        pam = (tmp_path / "out.pam").read_bytes()
        other = (tmp_path / ("out.pgm" if mode == "GRAYSCALE" else "out.ppm")).read_bytes()
        assert f"TUPLTYPE {mode}\nENDHDR\n".encode() in pam
        assert pam.split(b"ENDHDR\n", 1)[1] == other.split(b"255\n", 1)[1]
