"""What the tool writes, as a user names it: every extension --list-formats shows for a format
it writes, read back by ImageMagick's identify (or by the bytes where no peer reads the form)."""
import re
import subprocess

import numpy as np
import pytest
from PIL import Image

from conftest import photo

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


def header_bytes(text, name):
    body = text.split(f"{name}[", 1)[1].split("{", 1)[1].split("}", 1)[0]
    return bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})", body))


@pytest.mark.parametrize("form", ["raw", "c"])
def test_set_bits_ink_is_pbm_and_paper_its_complement(tool, tmp_path, form):
    # PBM's set bit is black: the ink form's bytes, by netpbm's own convention
    src = tmp_path / "in.png"
    Image.fromarray(np.tile(np.arange(0, 256, 4, dtype=np.uint8), (24, 1))).save(src)
    tool(src, tmp_path / "ref.pbm")
    pbm = (tmp_path / "ref.pbm").read_bytes().split(b"\n", 2)[2]
    for bits, want in ((None, pbm), ("ink", pbm), ("paper", bytes(255 - b for b in pbm))):
        out = tmp_path / ("out.raw" if form == "raw" else "out.h")
        tool(*(["--set-bits", bits] if bits else []), src, out)
        got = out.read_bytes() if form == "raw" else header_bytes(out.read_text(), "out")
        assert got == want, bits
        if form == "c":  # the palette names each value's colour
            assert ("0xffffff, 0x000000" if bits != "paper" else "0x000000, 0xffffff") in out.read_text()


def test_set_bits_paper_clears_the_planes_ink(tool, tmp_path):
    src = tmp_path / "in.png"
    Image.fromarray(photo(64, 16)).save(src)
    tool("-c", "bwr", "--planes", src, tmp_path / "ink.raw")
    tool("-c", "bwr", "--planes", "--set-bits", "paper", src, tmp_path / "paper.raw")
    ink, paper = (tmp_path / "ink.raw").read_bytes(), (tmp_path / "paper.raw").read_bytes()
    assert len(ink) == 2 * 64 * 16 // 8 and paper == bytes(255 - b for b in ink) and 0 < sum(ink) < 255 * len(ink)


@pytest.mark.parametrize("options, tail", [
    ([], b"\x1bd\x04"),
    (["--cut"], b"\x1bd\x04\x1dVB\x00"),
    (["--feed", "10", "--cut"], b"\x1bd\x0a\x1dVB\x00"),
    (["--feed", "0", "--cut"], b"\x1dVB\x00"),
    (["--feed", "255"], b"\x1bd\xff"),
])
def test_escpos_feed_and_cut_follow_the_picture(tool, tmp_path, options, tail):
    src = tmp_path / "in.png"
    Image.fromarray(photo(64, 300, channels=1)).save(src)
    tool(src, tmp_path / "plain.prn", "--feed", "0")
    tool(*options, src, tmp_path / "out.prn")
    plain, out = (tmp_path / "plain.prn").read_bytes(), (tmp_path / "out.prn").read_bytes()
    assert out == plain + tail  # the picture's commands (two bands of GS v 0) unchanged


@pytest.mark.parametrize("options, out, words", [
    (["-l", "4", "--set-bits", "paper"], "x.raw", "a palette's indices are its own"),
    (["--set-bits", "paper"], "x.png", "PNG has bits of its own"),
    (["--set-bits", "inks"], "x.raw", "--set-bits=inks: choose ink or paper"),
    (["--cut"], "x.png", "a feed and a cut are for ESC/POS output"),
    (["--feed", "3"], "x.raw", "a feed and a cut are for ESC/POS output"),
    (["--feed", "256"], "x.prn", "--feed=256: a whole number from 0 to 255"),
])
def test_output_option_refusals(tool, tmp_path, options, out, words):
    src = tmp_path / "in.png"
    Image.new("L", (8, 8), 128).save(src)
    r = tool(*options, src, tmp_path / out, check=False)
    assert r.returncode == 2 and words in r.stderr.decode() and not (tmp_path / out).exists(), r.stderr
