"""Damaged JPEG photos through the tool: what libjpeg repairs is read with one warning line in
libjpeg's words (as ImageMagick reads it), --strict refuses it and writes nothing, and what is
missing stays refused either way. The damage is made here, in a JPEG Pillow wrote."""
import io
import struct

import numpy as np
import pytest
from PIL import Image

from conftest import photo


def segments(jpeg):
    """(marker, offset) of every segment up to the first SOS."""
    at, found = 2, []
    while True:
        marker = jpeg[at + 1]
        found.append((marker, at))
        if marker == 0xDA:
            return found
        at += 2 + struct.unpack(">H", jpeg[at + 2:at + 4])[0]


def before(jpeg, marker, junk=b"\x00\x11\x22"):
    at = next(offset for m, offset in segments(jpeg) if m == marker)
    return jpeg[:at] + junk + jpeg[at:]


def short_exif(jpeg):
    # an EXIF block whose length stops inside it: the rest lies between the segments
    exif = b"Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0"
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", 12) + exif + jpeg[2:]


def odd_sos(jpeg):
    # a baseline scan that says it ends at coefficient 62
    at = segments(jpeg)[-1][1]
    count = jpeg[at + 4]
    se = at + 5 + 2 * count + 1
    return jpeg[:se] + b"\x3e" + jpeg[se + 1:]


@pytest.fixture(scope="module")
def jpeg():
    out = io.BytesIO()
    Image.fromarray(photo(96, 64)).save(out, "JPEG", quality=90)
    return out.getvalue()


# damage, words of the warning, whether the pixels are the undamaged picture's
REPAIRED = [
    ("junk-before-dqt", lambda j: before(j, 0xDB), "3 extraneous bytes before marker 0xdb", True),
    ("junk-before-sof", lambda j: before(j, 0xC0), "3 extraneous bytes before marker 0xc0", True),
    ("junk-before-sos", lambda j: before(j, 0xDA), "3 extraneous bytes before marker 0xda", True),
    ("short-exif", short_exif, "extraneous bytes before marker 0xe0", True),
    ("odd-sos", odd_sos, "Invalid SOS parameters for sequential JPEG", True),
]


@pytest.mark.parametrize("name, damage, words, same", REPAIRED, ids=[r[0] for r in REPAIRED])
def test_repaired_damage_is_read_with_a_warning_and_strict_refuses_it(tool, tmp_path, jpeg, name, damage, words, same):
    good, bad = tmp_path / "good.jpg", tmp_path / f"{name}.jpg"
    good.write_bytes(jpeg)
    bad.write_bytes(damage(jpeg))
    tool(good, tmp_path / "good.png")
    r = tool(bad, tmp_path / "out.png")
    lines = r.stderr.decode().splitlines()
    assert len(lines) == 1 and lines[0].startswith(f"bmpdither: {bad}: warning: ") and words in lines[0], lines
    if same:
        assert (tmp_path / "out.png").read_bytes() == (tmp_path / "good.png").read_bytes()
    r = tool("--strict", bad, tmp_path / "strict.png", check=False)
    assert r.returncode == 1 and words in r.stderr.decode() and not (tmp_path / "strict.png").exists(), r.stderr
    # a batch says it once, under the input's name
    (tmp_path / "batch").mkdir()
    r = tool("-o", tmp_path / "batch", bad, good)
    assert [l for l in r.stderr.decode().splitlines() if "warning:" in l] == lines


@pytest.mark.parametrize("strict", [[], ["--strict"]])
@pytest.mark.parametrize("damage, words", [
    (lambda j: j[:len(j) // 2], "the file ends before the picture is complete"),
    (lambda j: j[:segments(j)[-1][1] + 14] + b"\xff\xd9", "Corrupt JPEG data: premature end of data segment"),
], ids=["truncated", "scan-without-data"])
def test_missing_data_stays_refused(tool, tmp_path, jpeg, strict, damage, words):
    bad = tmp_path / "bad.jpg"
    bad.write_bytes(damage(jpeg))
    r = tool(*strict, bad, tmp_path / "out.png", check=False)
    assert r.returncode == 1 and words in r.stderr.decode() and not (tmp_path / "out.png").exists(), r.stderr
