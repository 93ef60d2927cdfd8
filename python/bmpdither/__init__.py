"""Pictures to black-and-white halftones, through the TarvoskBMPDithering engine.

    import bmpdither
    bmpdither.dither_file("photo.jpg", "photo.png", method="atkinson", gray="linear")
    data = bmpdither.dither_bytes(open("scan.bmp", "rb").read(), depth=1)
    plane = bmpdither.dither_array(pixels)          # uint8 (H, W) or (H, W, 3) -> (H, W) of 0/255

Options, as keyword arguments of every call (the defaults are the module's behaviour):
  method      "bayer8" (default) and the others of methods(); serpentine=True for diffusion
  gray        "mean" (default), "rec601", "rec709", "linear"
  palette     "index" (default: an 8-bit palette picture's index is its gray level) or "colour"
  invert      True: black and white swapped
  depth       1 or 8 bits per output pixel; 0 (default): the format's own (BMP 8, others 1)
  format      output format: "bmp", "png", "pbm", "tiff" (default: by the output name, else BMP)
  background  "white" (default) or "black": what transparent pixels show
  max_pixels  the largest picture accepted, in pixels (0: the default limits)
  threads     threads for one picture: error diffusion, a large JPEG's decoding (0: as many
              as help); the result does not depend on it
  dpi         the output's resolution in dots per inch (BMP, PNG, TIFF; 0: the input's own)
The work runs without the GIL: threads dither pictures in parallel. Failures raise Error.
"""
import os
import sys

from ._library import ffi, lib

__all__ = ["__version__", "dither_file", "dither_bytes", "dither_array", "methods", "formats",
           "Error", "InvalidPathError", "InputError", "InputNotFoundError", "InputPermissionError",
           "NotAPictureError", "UnsupportedError", "TooLargeError", "OutputError",
           "OutputPermissionError", "OutOfMemoryError", "InternalError"]

__version__ = ffi.string(lib.bmpdither_version()).decode("ascii")

# --- Errors


class Error(Exception):
    """A failure of the engine: `code` (the C API's code), `reason` (in words, as the tool
    prints it), `subject` ("input", "output" or None) and `filename` (the file concerned)."""

    code = 0

    def __init__(self, reason, code=None, subject=None, filename=None):
        super().__init__(reason)
        self.reason = reason
        if code is not None:
            self.code = code
        self.subject = subject
        self.filename = filename

    def __str__(self):
        return f"{os.fsdecode(self.filename)}: {self.reason}" if self.filename is not None else self.reason


class _SystemError(Error, OSError):
    """An Error that is also an OSError, with `errno` when the system gave one."""

    def __init__(self, reason, code=None, subject=None, filename=None, errno=None):
        OSError.__init__(self, reason)
        Error.__init__(self, reason, code, subject, filename)
        self.errno = errno
        self.strerror = reason

    def __str__(self):
        return Error.__str__(self)


class InvalidPathError(Error, ValueError):
    """A path is empty or cannot be a file name (code 1)."""
    code = 1


class InputError(_SystemError):
    """The input cannot be opened or read (code 2)."""
    code = 2


class InputNotFoundError(InputError, FileNotFoundError):
    """The input does not exist (code 2)."""


class InputPermissionError(InputError, PermissionError):
    """The input may not be read (code 2)."""


class NotAPictureError(Error, ValueError):
    """Not a picture the engine reads, or a damaged one (code 3)."""
    code = 3


class UnsupportedError(Error, ValueError):
    """A variant, option or format this build does not handle (code 4)."""
    code = 4


class TooLargeError(Error, ValueError):
    """Beyond the size limits (code 5; max_pixels raises the limit)."""
    code = 5


class OutputError(_SystemError):
    """The output cannot be created or written completely (code 6)."""
    code = 6


class OutputPermissionError(OutputError, PermissionError):
    """The output may not be written (code 6)."""


class OutOfMemoryError(Error, MemoryError):
    """Memory for the picture could not be allocated (code 7)."""
    code = 7


class InternalError(Error, RuntimeError):
    """An unexpected failure (code 8)."""
    code = 8


_BY_CODE = {c.code: c for c in (InvalidPathError, InputError, NotAPictureError, UnsupportedError,
                                TooLargeError, OutputError, OutOfMemoryError, InternalError)}
_SUBJECTS = {1: "input", 2: "output"}

if sys.platform == "win32":
    _NOT_FOUND, _DENIED = {2, 3}, {5}  # GetLastError: file or path not found; access denied
else:
    import errno as _errno
    _NOT_FOUND, _DENIED = {_errno.ENOENT, _errno.ENOTDIR}, {_errno.EACCES, _errno.EPERM}


def _raise(error, names=None):
    code = error.code
    reason = ffi.string(error.reason).decode("utf-8", "replace")
    subject = _SUBJECTS.get(error.subject)
    filename = names.get(subject) if names else None
    cls = _BY_CODE.get(code, InternalError)
    system = error.system_error or None
    if cls is InputError:
        cls = InputNotFoundError if system in _NOT_FOUND else InputPermissionError if system in _DENIED else cls
    elif cls is OutputError and system in _DENIED:
        cls = OutputPermissionError
    if issubclass(cls, _SystemError):
        raise cls(reason, code, subject, filename, errno=system)
    raise cls(reason, code, subject, filename)


# --- Options

_GRAY = {"mean": 0, "rec601": 1, "rec709": 2, "linear": 3}
_PALETTE = {"index": 0, "colour": 1, "color": 1}
_FORMAT = {None: 0, "auto": 0, "bmp": 1, "png": 2, "pbm": 3, "pnm": 3, "tiff": 4, "tif": 4}
_BACKGROUND = {"white": 0, "black": 1}
_OPTION_NAMES = ("method", "gray", "palette", "invert", "serpentine", "depth", "format", "background",
                 "max_pixels", "threads", "dpi")


def _choice(name, table, value):
    key = value.lower() if isinstance(value, str) else value
    if key not in table:
        known = ", ".join(k for k in table if isinstance(k, str))
        raise ValueError(f"bmpdither: unknown {name} {value!r} (known: {known})")
    return table[key]


def _options(kwargs):
    unknown = set(kwargs) - set(_OPTION_NAMES)
    if unknown:
        raise TypeError(f"bmpdither: unknown option {sorted(unknown)[0]!r} (options: {', '.join(_OPTION_NAMES)})")
    o = ffi.new("bmpdither_options*")
    lib.bmpdither_options_init_sized(o, ffi.sizeof("bmpdither_options"))  # the record as declared above
    method = kwargs.get("method")
    if method is not None:
        number = lib.bmpdither_method_from_name(str(method).encode("utf-8"))
        if number < 0:
            raise ValueError(f"bmpdither: unknown method {method!r} (known: {', '.join(methods())})")
        o.method = number
    if kwargs.get("gray") is not None:
        o.gray = _choice("gray rule", _GRAY, kwargs["gray"])
    if kwargs.get("palette") is not None:
        o.palette = _choice("palette rule", _PALETTE, kwargs["palette"])
    if kwargs.get("format") is not None:
        o.format = _choice("format", _FORMAT, kwargs["format"])
    if kwargs.get("background") is not None:
        o.background = _choice("background", _BACKGROUND, kwargs["background"])
    o.invert = 1 if kwargs.get("invert") else 0
    o.serpentine = 1 if kwargs.get("serpentine") else 0
    depth = kwargs.get("depth") or 0
    if depth not in (0, 1, 8):
        raise ValueError(f"bmpdither: depth must be 1 or 8, not {depth!r}")
    o.depth = depth
    for name in ("max_pixels", "threads", "dpi"):
        value = kwargs.get(name) or 0
        if not isinstance(value, int) or value < 0:
            raise ValueError(f"bmpdither: {name} must be a whole number >= 0, not {value!r}")
        setattr(o, name, value)
    return o


# --- Calls


def methods():
    """The halftoning methods: {name: one-line description}, the default first."""
    return {ffi.string(lib.bmpdither_method_name(i)).decode(): ffi.string(lib.bmpdither_method_description(i)).decode()
            for i in range(lib.bmpdither_method_count())}


def formats():
    """The formats this build reads and writes: {name: (reads, writes)}."""
    out = {}
    for number in range(1, 6):
        out[ffi.string(lib.bmpdither_format_name(number)).decode()] = (bool(lib.bmpdither_can_read(number)),
                                                                       bool(lib.bmpdither_can_write(number)))
    return out


def dither_file(src, dst, **options):
    """Reads the picture at `src` (BMP, PNG, JPEG, TIFF, PNM: by its content), halftones it and
    writes `dst`, which is replaced only by a complete picture. Names are str, bytes (taken as
    they are: any name the system has) or os.PathLike."""
    o = _options(options)
    error = ffi.new("bmpdither_error*")
    names = {"input": src, "output": dst}
    if sys.platform == "win32":
        rc = lib.bmpdither_file_w(os.fsdecode(src), os.fsdecode(dst), o, error)
    else:
        rc = lib.bmpdither_file(os.fsencode(src), os.fsencode(dst), o, error)
    if rc != 999:
        _raise(error, names)


def dither_bytes(data, **options):
    """A picture in memory (bytes, bytearray, memoryview or any buffer) to the halftone's file
    bytes: BMP unless format= says otherwise."""
    o = _options(options)
    error = ffi.new("bmpdither_error*")
    out = ffi.new("void**")
    size = ffi.new("size_t*")
    source = ffi.from_buffer(data)
    rc = lib.bmpdither_memory(source, len(source), o, out, size, error)
    if rc != 999:
        _raise(error)
    try:
        return bytes(ffi.buffer(out[0], size[0]))
    finally:
        lib.bmpdither_free(out[0])


def dither_array(a, **options):
    """A numpy uint8 array - (H, W) gray, (H, W, 3) RGB or (H, W, 4) RGBA, any strides - to a
    uint8 (H, W) array of 0 (black) and 255 (white). The pattern starts at row 0."""
    import numpy as np

    a = np.asarray(a)
    if a.dtype != np.uint8:
        raise TypeError(f"bmpdither: dither_array takes uint8 pixels, not {a.dtype}")
    if a.ndim == 2:
        layout, channels = 0, 1
    elif a.ndim == 3 and a.shape[2] in (3, 4):
        layout, channels = (1, 3) if a.shape[2] == 3 else (3, 4)
    else:
        raise ValueError(f"bmpdither: dither_array takes (H, W), (H, W, 3) or (H, W, 4) pixels, not {a.shape}")
    height, width = a.shape[0], a.shape[1]
    if height == 0 or width == 0:
        return np.zeros((height, width), dtype=np.uint8)
    # Rows may lie anywhere (any row stride, negative too); the pixels of a row must be packed.
    if a.strides[1] != channels or (a.ndim == 3 and a.strides[2] != 1):
        a = np.ascontiguousarray(a)
    o = _options(options)
    error = ffi.new("bmpdither_error*")
    out = np.empty((height, width), dtype=np.uint8)
    rc = lib.bmpdither_pixels(ffi.cast("const void*", a.ctypes.data), layout, width, height, a.strides[0], o,
                              ffi.cast("uint8_t*", out.ctypes.data), out.strides[0], error)
    if rc != 999:
        _raise(error)
    return out
