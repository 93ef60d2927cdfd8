"""The engine library (libbmpdither) through ctypes: its records and calls as bmpdither.h declares
them, and where the library is found. ctypes is part of Python, so the package needs nothing
installed beside it, and every call releases the GIL while the engine works.

Where the library is looked for, in order: the file named by BMPDITHER_LIBRARY, the copy built
into the package when it was installed, then the system's loader (ldconfig's cache and
LD_LIBRARY_PATH; PATH on Windows), which finds the libbmpdither1 package.

The records are _records, written from bmpdither.h by tools/make-option-types.py, and import
checks that the library puts the options' fields where they say; the numbers are restated here,
and a test compares each with the header."""
import ctypes
import os
import sys
from ctypes import POINTER, c_char_p, c_int, c_size_t, c_ssize_t, c_uint, c_void_p

from ._records import ErrorRecord, FormatRecord, OptionRecord, Options

# Result codes
BMPDITHER_OK = 999
BMPDITHER_E_INVALID_PATH = 1
BMPDITHER_E_OPEN_INPUT = 2
BMPDITHER_E_BAD_PICTURE = 3
BMPDITHER_E_UNSUPPORTED = 4
BMPDITHER_E_TOO_LARGE = 5
BMPDITHER_E_WRITE_OUTPUT = 6
BMPDITHER_E_OUT_OF_MEMORY = 7
BMPDITHER_E_INTERNAL = 8
BMPDITHER_E_BAD_OPTION = 9

# Which file a failure concerns
BMPDITHER_SUBJECT_NONE = 0
BMPDITHER_SUBJECT_INPUT = 1
BMPDITHER_SUBJECT_OUTPUT = 2

# Raw pixel layouts
BMPDITHER_PIXELS_GRAY8 = 0
BMPDITHER_PIXELS_RGB24 = 1
BMPDITHER_PIXELS_RGBA32 = 3

# The formats are numbered from this one on
BMPDITHER_FORMAT_BMP = 1
BMPDITHER_FORMAT_PNG = 2

# BMPDITHER_PAD_RGB(r, g, b) is this bit and the colour's 24
PAD_RGB_FLAG = 1 << 24

# What bmpdither_pixels writes
BMPDITHER_FORM_LEVELS = 0
BMPDITHER_FORM_INDICES = 1

# The kinds of option (bmpdither_option's kind)
BMPDITHER_OPTION_FLAG = 0
BMPDITHER_OPTION_WHOLE = 1
BMPDITHER_OPTION_REAL = 2
BMPDITHER_OPTION_CHOICE = 3
BMPDITHER_OPTION_SIZE = 4
BMPDITHER_OPTION_CROP = 5
BMPDITHER_OPTION_COLOUR = 6
BMPDITHER_OPTION_COLOURS = 7

# The calls an option means something to (its scope), and this front end (its lacking)
BMPDITHER_SCOPE_PIXELS = 1
BMPDITHER_SCOPE_PICTURE = 2
BMPDITHER_SCOPE_FILE = 4
BMPDITHER_FRONT_PYTHON = 2

# BMPDITHER_STRENGTH_NONE, the strength that stands for none of the error (the field's 0 is the
# default, all of it)
STRENGTH_NONE = -1.0


_options = POINTER(Options)
_error = POINTER(ErrorRecord)
_block = POINTER(c_void_p)
_size = POINTER(c_size_t)

# name: (result, arguments). ptrdiff_t is ssize_t on every platform Python runs on.
CALLS = {
    "bmpdither_version": (c_char_p, ()),
    "bmpdither_options_init_sized": (None, (_options, c_size_t)),
    "bmpdither_file": (c_int, (c_char_p, c_char_p, _options, _error)),
    "bmpdither_memory": (c_int, (c_void_p, c_size_t, _options, _block, _size, _error)),
    "bmpdither_file_to_memory": (c_int, (c_char_p, _options, _block, _size, _error)),
    "bmpdither_memory_to_file": (c_int, (c_void_p, c_size_t, c_char_p, _options, _error)),
    "bmpdither_free": (None, (c_void_p,)),
    "bmpdither_pixels": (c_int, (c_void_p, c_int, ctypes.c_uint32, ctypes.c_uint32, c_ssize_t, _options, c_void_p,
                                 c_ssize_t, _error)),
    "bmpdither_check_pixels": (c_int, (ctypes.c_uint32, ctypes.c_uint32, _options, _error)),
    "bmpdither_choice_from_name": (c_int, (c_char_p, c_char_p)),
    "bmpdither_choice_name": (c_char_p, (c_char_p, c_int)),
    "bmpdither_choice_description": (c_char_p, (c_char_p, c_int)),
    "bmpdither_format_info_sized": (c_int, (c_int, POINTER(FormatRecord), c_size_t)),
    "bmpdither_output_format": (c_int, (c_char_p, _options, _error)),
    "bmpdither_parse_colours": (c_int, (c_char_p, c_void_p, c_void_p, POINTER(c_uint), _error)),
    "bmpdither_option_count": (c_int, ()),
    "bmpdither_option_info_sized": (c_int, (c_int, POINTER(OptionRecord), c_size_t)),
    "bmpdither_options_set": (c_int, (_options, c_char_p, c_char_p, _error)),
    "bmpdither_options_recommended_sized": (None, (_options, c_size_t)),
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
    """A record filled with the defaults, of this package's size."""
    o = Options()
    lib.bmpdither_options_init_sized(ctypes.byref(o), ctypes.sizeof(o))
    return o


def recommended_options():
    """A record filled with the package's defaults (the tool's), of this package's size."""
    o = Options()
    lib.bmpdither_options_recommended_sized(ctypes.byref(o), ctypes.sizeof(o))
    return o


def number_of(option, name):
    """The number of a name (any case, aliases too) among an option's choices, or -1."""
    return lib.bmpdither_choice_from_name(option.encode("ascii"), name.encode("utf-8"))


def choices(option):
    """An option's choices in the order of their numbers: [(name, description)]."""
    out = []
    while True:
        name = lib.bmpdither_choice_name(option.encode("ascii"), len(out))
        if name is None:
            return out
        out.append((text(name), text(lib.bmpdither_choice_description(option.encode("ascii"), len(out)))))


def format_info(number):
    """The format table's row for a format's number, or None past the last."""
    record = FormatRecord()
    if lib.bmpdither_format_info_sized(number, ctypes.byref(record), ctypes.sizeof(record)) != BMPDITHER_OK:
        return None
    return record


def text(pointer):
    """A string the library returns (UTF-8; "" for a null pointer)."""
    return "" if pointer is None else pointer.decode("utf-8")


def _probe_value(library, row):
    """A value not 0 for an option of one number, in the tool's text; None for a flag (its implied
    true), False where there is none to probe with."""
    if row.kind == BMPDITHER_OPTION_FLAG:
        return None
    if row.kind == BMPDITHER_OPTION_CHOICE:
        return library.bmpdither_choice_name(row.choices, 1) or False
    if row.kind in (BMPDITHER_OPTION_WHOLE, BMPDITHER_OPTION_REAL):
        if row.values:
            return row.values.split()[-1]
        return b"%.15g" % row.max if 0 < row.max < 1e15 else False
    return False


def layout_mismatch(library, structure):
    """The first option of one number whose field the library writes elsewhere than `structure`
    has it, or None. A field moved in the header that the package's records did not follow shows
    here, at import, and not as options silently landing in other fields."""
    row = OptionRecord()
    for i in range(library.bmpdither_option_count()):
        library.bmpdither_option_info_sized(i, ctypes.byref(row), ctypes.sizeof(row))
        field = text(row.field)
        value = _probe_value(library, row)
        if value is False or field not in dict(structure._fields_):
            continue
        record = structure()
        library.bmpdither_options_init_sized(ctypes.cast(ctypes.pointer(record), _options), ctypes.sizeof(record))
        error = ErrorRecord()
        # refused: an option this package's record is too short for (a newer library's)
        if library.bmpdither_options_set(ctypes.cast(ctypes.pointer(record), _options), row.name, value,
                                         ctypes.byref(error)) != BMPDITHER_OK:
            continue
        if not getattr(record, field):
            return text(row.name)
    return None


if (_moved := layout_mismatch(lib, Options)) is not None:
    raise ImportError(f"bmpdither: the engine library {PATH} lays out its options record otherwise than this "
                      f"package (--{_moved} lands elsewhere than its field): they are of different builds")
