"""The calls' option types, as mypy (Debian's mypy) checks a program against them: a misspelt
option and a value of the wrong type are errors, the table's own names and types are not."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

PACKAGE = pathlib.Path(__file__).resolve().parents[1]

PROGRAM = '''\
import numpy as np
import bmpdither
arr = np.zeros((4, 4), np.uint8)
bmpdither.dither_array(arr, method="atkinson", levels=4, dot_gain=12.5, colors=[(0, 0, 0), (255, 255, 255)])
bmpdither.dither_file("in.png", "out.bin", device="thermal-58mm", format="escpos", feed=4, cut=True, resize="384x")
bmpdither.dither_image(None, crop=(0, 0, 10, 10), pad=(255, 0, 0), rgb=True)  # type: ignore[arg-type]
bmpdither.dither_array(arr, methd="atkinson")  # error 7
bmpdither.dither_array(arr, levels=4.5)  # error 8
bmpdither.dither_array(arr, format="png")  # error 9
bmpdither.dither_file("in.png", "out.png", invert="yes")  # error 10
'''


@pytest.mark.skipif(shutil.which("mypy") is None, reason="mypy is not installed (sh tools/setup-debian.sh base)")
def test_mypy_flags_misspelt_options_and_wrong_types(tmp_path):
    program = tmp_path / "program.py"
    program.write_text(PROGRAM)
    r = subprocess.run(["mypy", "--enable-incomplete-feature=Unpack", "--follow-imports=silent", "--no-error-summary",
                        "--python-executable", sys.executable, "--cache-dir", str(tmp_path / "cache"), str(program)],
                       capture_output=True, text=True, env=dict(os.environ, MYPYPATH=str(PACKAGE)), timeout=300)
    lines = sorted({int(line.split(":")[1]) for line in r.stdout.splitlines() if ": error:" in line})
    assert lines == [7, 8, 9, 10], r.stdout
    assert 'Unexpected keyword argument "methd"' in r.stdout and 'did you mean "method"' in r.stdout, r.stdout
