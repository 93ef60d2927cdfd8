"""Dithers a BMP file through the shared library with ctypes: python3 dither.py IN.bmp OUT.bmp"""
import ctypes
import ctypes.util
import sys

lib = ctypes.CDLL(ctypes.util.find_library("tarvoskbmpdithering") or "libtarvoskbmpdithering.so.1")
lib.BMPDitherDLL.restype = ctypes.c_int32
lib.BMPDitherDLL.argtypes = [ctypes.c_char_p, ctypes.c_char_p]


def utf16(path):
    """A NUL-terminated UTF-16 string, as BMPDitherDLL takes its paths."""
    return path.encode("utf-16-le") + b"\0\0"


rc = lib.BMPDitherDLL(utf16(sys.argv[1]), utf16(sys.argv[2]))
print("written" if rc == 999 else f"failed with code {rc}")
sys.exit(0 if rc == 999 else 1)
