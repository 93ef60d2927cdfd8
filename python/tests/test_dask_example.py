"""The Dask example dithers a folder on a local cluster: every picture written, the same bytes
as a direct call, and a bad picture reported without stopping the others."""
import os
import pathlib
import subprocess
import sys

import pytest

import bmpdither

pytest.importorskip("dask.distributed")
EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "dither_folder_dask.py"


def test_folder_on_a_local_cluster(sample, tmp_path):
    src, dst = tmp_path / "in", tmp_path / "out"
    src.mkdir()
    data = pathlib.Path(sample).read_bytes()
    for i in range(3):
        (src / f"pic{i}.bmp").write_bytes(data)
    (src / "broken.bmp").write_bytes(b"BM" + b"\0" * 40)
    r = subprocess.run([sys.executable, str(EXAMPLE), str(src), str(dst), "--workers", "2", "--method", "atkinson"],
                       capture_output=True, text=True, timeout=300, env=dict(os.environ, PYTHONWARNINGS="ignore"))
    assert r.returncode == 1, r.stderr
    assert "broken.bmp" in r.stderr and "3 of 4 pictures dithered" in r.stdout
    want = bmpdither.dither_bytes(data, method="atkinson")
    assert sorted(p.name for p in dst.iterdir()) == ["pic0.bmp", "pic1.bmp", "pic2.bmp"]
    assert all((dst / f"pic{i}.bmp").read_bytes() == want for i in range(3))
