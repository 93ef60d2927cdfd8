"""Fixtures: the sample picture, the module library (an independent producer of the default
output) and numpy references of the halftoning rules, written from their definitions."""
import ctypes
import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


@pytest.fixture(scope="session")
def sample():
    return os.environ.get("TBD_SAMPLE", os.path.join(ROOT, "samples", "chart.bmp"))


@pytest.fixture(scope="session")
def module_dither():
    """BMPDitherDLL(in, out) through ctypes, or a skip when the module is not at hand."""
    path = os.environ.get("TBD_MODULE_LIBRARY")
    if not path:
        pytest.skip("TBD_MODULE_LIBRARY is not set")
    lib = ctypes.CDLL(path)
    lib.BMPDitherDLL.restype = ctypes.c_int32
    lib.BMPDitherDLL.argtypes = [ctypes.c_char_p, ctypes.c_char_p]

    def run(src, dst):
        utf16 = lambda p: os.fsdecode(p).encode("utf-16-le") + b"\0\0"  # noqa: E731
        return lib.BMPDitherDLL(utf16(src), utf16(dst))

    return run
