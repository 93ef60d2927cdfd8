"""The engine library (libbmpdither) through ctypes: its records and calls as bmpdither.h declares
them, and where the library is found. ctypes is part of Python, so the package needs nothing
installed beside it, and every call releases the GIL while the engine works.

Where the library is looked for, in order: the file named by BMPDITHER_LIBRARY, the copy built
into the package when it was installed, then the system's loader (ldconfig's cache and
LD_LIBRARY_PATH; PATH on Windows), which finds the libbmpdither1 package.

Records and numbers are restated here field for field; a test compares each with bmpdither.h."""
import ctypes
import os
import sys
from ctypes import POINTER, c_char, c_char_p, c_int, c_long, c_size_t, c_ssize_t, c_uint, c_uint64, c_void_p

# Result codes
BMPDITHER_OK = 999
BMPDITHER_E_INVALID_PATH = 1
BMPDITHER_E_OPEN_INPUT = 2
BMPDITHER_E_NOT_BMP = 3
BMPDITHER_E_UNSUPPORTED = 4
BMPDITHER_E_TOO_LARGE = 5
BMPDITHER_E_WRITE_OUTPUT = 6
BMPDITHER_E_OUT_OF_MEMORY = 7
BMPDITHER_E_INTERNAL = 8

# Which file a failure concerns
BMPDITHER_SUBJECT_NONE = 0
BMPDITHER_SUBJECT_INPUT = 1
BMPDITHER_SUBJECT_OUTPUT = 2

# Raw pixel layouts
BMPDITHER_PIXELS_GRAY8 = 0
BMPDITHER_PIXELS_RGB24 = 1
BMPDITHER_PIXELS_RGBA32 = 3


class Options(ctypes.Structure):
    """bmpdither_options."""

    _fields_ = [
        ("size", c_size_t),
        ("max_pixels", c_uint64),
        ("method", c_int),
        ("gray", c_int),
        ("palette", c_int),
        ("invert", c_int),
        ("serpentine", c_int),
        ("depth", c_int),
        ("format", c_int),
        ("background", c_int),
        ("threads", c_uint),
    ]


class ErrorRecord(ctypes.Structure):
    """bmpdither_error."""

    _fields_ = [
        ("code", c_int),
        ("subject", c_int),
        ("system_error", c_long),
        ("reason", c_char * 256),
    ]


_options = POINTER(Options)
_error = POINTER(ErrorRecord)
_block = POINTER(c_void_p)
_size = POINTER(c_size_t)

# name: (result, arguments). ptrdiff_t is ssize_t on every platform Python runs on.
CALLS = {
    "bmpdither_version": (c_char_p, ()),
    "bmpdither_options_init": (None, (_options,)),
    "bmpdither_file": (c_int, (c_char_p, c_char_p, _options, _error)),
    "bmpdither_memory": (c_int, (c_void_p, c_size_t, _options, _block, _size, _error)),
    "bmpdither_file_to_memory": (c_int, (c_char_p, _options, _block, _size, _error)),
    "bmpdither_memory_to_file": (c_int, (c_void_p, c_size_t, c_char_p, _options, _error)),
    "bmpdither_free": (None, (c_void_p,)),
    "bmpdither_pixels": (c_int, (c_void_p, c_int, ctypes.c_uint32, ctypes.c_uint32, c_ssize_t, _options, c_void_p,
                                 c_ssize_t, _error)),
    "bmpdither_method_count": (c_int, ()),
    "bmpdither_method_name": (c_char_p, (c_int,)),
    "bmpdither_method_description": (c_char_p, (c_int,)),
    "bmpdither_method_from_name": (c_int, (c_char_p,)),
    "bmpdither_can_read": (c_int, (c_int,)),
    "bmpdither_can_write": (c_int, (c_int,)),
    "bmpdither_format_name": (c_char_p, (c_int,)),
}
if sys.platform == "win32":
    CALLS["bmpdither_file_w"] = (c_int, (ctypes.c_wchar_p, ctypes.c_wchar_p, _options, _error))


def _candidates():
    named = os.environ.get("BMPDITHER_LIBRARY")
    if named:
        yield named
        return
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.platform == "win32":
        names = ["bmpdither.dll", "libbmpdither.dll"]
    elif sys.platform == "darwin":
        names = ["libbmpdither.1.dylib", "libbmpdither.dylib"]
    else:
        names = ["libbmpdither.so.1"]
    for name in names:
        bundled = os.path.join(here, name)
        if os.path.exists(bundled):
            yield bundled
    yield from names


def _load():
    tried = []
    for candidate in _candidates():
        try:
            library = ctypes.CDLL(candidate)
        except OSError as e:
            tried.append(f"{candidate}: {e}")
            continue
        missing = [name for name in CALLS if not hasattr(library, name)]
        if missing:
            raise ImportError(f"bmpdither: the engine library {candidate} is older than this package: it has no "
                              f"{', '.join(missing)}")
        for name, (result, arguments) in CALLS.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = arguments
        return candidate, library
    raise ImportError("bmpdither: cannot load the engine library libbmpdither (install it, or set "
                      "BMPDITHER_LIBRARY to its file):\n  " + "\n  ".join(tried))


PATH, lib = _load()


def new_options():
    """A record filled with the defaults."""
    o = Options()
    lib.bmpdither_options_init(ctypes.byref(o))
    return o


# The rules' numbers by name, until the engine has choosers of its own.
BMPDITHER_GRAY_MEAN = 0
BMPDITHER_GRAY_REC601 = 1
BMPDITHER_GRAY_REC709 = 2
BMPDITHER_GRAY_LINEAR = 3
BMPDITHER_PALETTE_INDEX = 0
BMPDITHER_PALETTE_COLOUR = 1
BMPDITHER_BACKGROUND_WHITE = 0
BMPDITHER_BACKGROUND_BLACK = 1
BMPDITHER_FORMAT_AUTO = 0
BMPDITHER_FORMAT_BMP = 1
BMPDITHER_FORMAT_PNG = 2
BMPDITHER_FORMAT_PBM = 3
BMPDITHER_FORMAT_TIFF = 4
BMPDITHER_FORMAT_JPEG = 5
_NAMES = {
    "gray": {"mean": BMPDITHER_GRAY_MEAN, "rec601": BMPDITHER_GRAY_REC601, "rec709": BMPDITHER_GRAY_REC709,
             "linear": BMPDITHER_GRAY_LINEAR},
    "palette": {"index": BMPDITHER_PALETTE_INDEX, "colour": BMPDITHER_PALETTE_COLOUR,
                "color": BMPDITHER_PALETTE_COLOUR},
    "background": {"white": BMPDITHER_BACKGROUND_WHITE, "black": BMPDITHER_BACKGROUND_BLACK},
    "format": {"auto": BMPDITHER_FORMAT_AUTO, "bmp": BMPDITHER_FORMAT_BMP, "png": BMPDITHER_FORMAT_PNG,
               "pbm": BMPDITHER_FORMAT_PBM, "pnm": BMPDITHER_FORMAT_PBM, "tiff": BMPDITHER_FORMAT_TIFF,
               "tif": BMPDITHER_FORMAT_TIFF, "jpeg": BMPDITHER_FORMAT_JPEG, "jpg": BMPDITHER_FORMAT_JPEG},
}
_EXTENSIONS = {".bmp": BMPDITHER_FORMAT_BMP, ".dib": BMPDITHER_FORMAT_BMP, ".png": BMPDITHER_FORMAT_PNG,
               ".pbm": BMPDITHER_FORMAT_PBM, ".tif": BMPDITHER_FORMAT_TIFF, ".tiff": BMPDITHER_FORMAT_TIFF}


def number_of(kind, name):
    """The number of a method, rule or format by its name (case-insensitive), or -1."""
    name = name.lower()
    if kind == "method":
        return lib.bmpdither_method_from_name(name.encode("utf-8"))
    return _NAMES[kind].get(name, -1)


def names_of(kind):
    """The names a method, rule or format may be given."""
    if kind == "method":
        return [text(lib.bmpdither_method_name(i)) for i in range(lib.bmpdither_method_count())]
    return list(_NAMES[kind])


def format_of_name(filename):
    """The output format that a file name's extension gives, or BMPDITHER_FORMAT_AUTO (BMP)."""
    extension = os.path.splitext(os.fsdecode(filename))[1].lower()
    return _EXTENSIONS.get(extension, BMPDITHER_FORMAT_AUTO)


def text(pointer):
    """A string the library returns (UTF-8; "" for a null pointer)."""
    return "" if pointer is None else pointer.decode("utf-8")
