"""Pictures to halftones (black and white, gray levels or a palette's colours), through the
TarvoskBMPDithering engine.

    import bmpdither
    bmpdither.dither_file("photo.jpg", "photo.png", method="atkinson", gray="linear")
    data = bmpdither.dither_bytes(open("scan.bmp", "rb").read(), depth=1)
    plane = bmpdither.dither_array(pixels)          # numpy (H, W), (H, W, 3), ... -> (H, W) of 0/255
    halftone = bmpdither.dither_image(image, resize=(384, None), gamma=1.2)  # Pillow -> Pillow, mode "1"
    bmpdither.dither_file("photo.jpg", "receipt.bin", device="thermal-58mm", format="escpos")
    indices, palette = bmpdither.dither_array(pixels, colors="acep7")

The defaults are Floyd-Steinberg on luminance in linear light; method="module", gray="mean",
palette="index" is the module's behaviour.

Options are keyword arguments, listed in each call's signature; None is the default too. A value
an option cannot take raises OptionError. Every call takes:
{pixels}
the calls of whole pictures (files, bytes, Pillow images) also:
{images}
and those of files and bytes also:
{files}

The work runs without the GIL: threads dither pictures in parallel. Failures raise Error.
"""
from __future__ import annotations

import ctypes
import io
import os
import sys
from typing import TYPE_CHECKING, Any, Optional, Protocol, Tuple, Union

from . import _errors, _options, _pixels
from . import _library as L
from ._errors import (Error, InputError, InputNotFoundError, InputPermissionError, InternalError, InvalidPathError,
                      NotAPictureError, OptionError, OutOfMemoryError, OutputError, OutputPermissionError,
                      TooLargeError, UnsupportedError)
from ._options import FileOptions, ImageOptions, PixelOptions
from ._tables import Format, formats, methods

if TYPE_CHECKING:
    if sys.version_info >= (3, 11):
        from typing import Unpack
    else:
        from typing_extensions import Unpack
    import numpy
    import PIL.Image

__all__ = ["__version__", "dither_file", "dither_bytes", "dither_array", "dither_image", "methods", "formats", "Format",
           "FileOptions", "ImageOptions", "PixelOptions", "Error", "InvalidPathError", "InputError", "InputNotFoundError",
           "InputPermissionError", "NotAPictureError", "UnsupportedError", "TooLargeError", "OutputError",
           "OutputPermissionError", "OutOfMemoryError", "InternalError", "OptionError"]

__version__: str = L.text(L.lib.bmpdither_version())
if __doc__ is not None:  # None under python -OO
    __doc__ = __doc__.format(
        pixels=_options.describe(_options.PIXELS),
        images=_options.describe({k: v for k, v in _options.IMAGE.items() if k not in _options.PIXELS}),
        files=_options.describe({k: v for k, v in _options.FILE.items() if k not in _options.IMAGE}))

PathName = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class _Readable(Protocol):
    def read(self) -> bytes: ...


class _Writable(Protocol):
    def write(self, data: Any, /) -> Any: ...


# --- Calls


@_options.takes(_options.FILE)
def dither_file(src: Union[PathName, _Readable], dst: Union[PathName, _Writable], **options: Unpack[FileOptions]) -> None:
    """Reads the picture `src` (BMP, PNG, JPEG, TIFF, PNM: by its content), halftones it and
    writes `dst`. A file named is replaced only by a complete picture. Names are str, bytes (taken
    as they are: any name the system has) or os.PathLike; either may instead be a binary file
    object, read to its end or written once the picture is complete. The output's format is the
    format option, else the one its name's extension gives (a file object's too), else BMP."""
    o = _options.record(_options.FILE, options, "dither_file")
    error = L.ErrorRecord()
    names = {"input": _name_of(src), "output": _name_of(dst)}
    reads, writes = hasattr(src, "read"), hasattr(dst, "write")
    if writes:
        if names["output"] is not None:  # the format a file of that name would get
            o.format = L.lib.bmpdither_output_format(_utf8(_path(names["output"], "output")), ctypes.byref(o),
                                                     ctypes.byref(error))
            if o.format < 0:
                raise _errors.from_record(error, names)
        if reads:
            data = _read(src)
            output = _to_memory(L.lib.bmpdither_memory, data, len(data), ctypes.byref(o), error=error, names=names)
        else:
            output = _to_memory(L.lib.bmpdither_file_to_memory, _utf8(_path(src, "input")), ctypes.byref(o),
                                error=error, names=names)
        _write_all(dst, output)
        return
    if reads:
        data = _read(src)
        rc = L.lib.bmpdither_memory_to_file(data, len(data), _utf8(_path(dst, "output")), ctypes.byref(o),
                                            ctypes.byref(error))
    elif sys.platform == "win32":
        rc = L.lib.bmpdither_file_w(_path(src, "input"), _path(dst, "output"), ctypes.byref(o), ctypes.byref(error))
    else:
        rc = L.lib.bmpdither_file(_path(src, "input"), _path(dst, "output"), ctypes.byref(o), ctypes.byref(error))
    if rc != L.BMPDITHER_OK:
        raise _errors.from_record(error, names)


@_options.takes(_options.FILE)
def dither_bytes(data: Any, **options: Unpack[FileOptions]) -> bytes:
    """A picture in memory (bytes, bytearray, memoryview or any buffer) to the halftone's file
    bytes: BMP unless format= says otherwise."""
    o = _options.record(_options.FILE, options, "dither_bytes")
    source, size = _buffer(data)
    return _to_memory(L.lib.bmpdither_memory, source, size, ctypes.byref(o))


@_options.takes(_options.PIXELS)
def dither_array(pixels: Any, **options: Unpack[PixelOptions]) -> Any:
    """A numpy array to a uint8 (H, W) array of 0 (black) and 255 (white), or with levels= of
    each level's gray. With colors=, (indices, palette): the uint8 (H, W) indices into the
    palette, a uint8 (N, 3) array of its colours (as the output holds them); with rgb=True as
    well, the (H, W, 3) array of those colours. Pixels are uint8, uint16 (taken to 8 bits as
    16-bit files are) or bool, in an (H, W) gray, (H, W, 2) gray and alpha, (H, W, 3) RGB or
    (H, W, 4) RGBA array with any strides. The pattern starts at row 0."""
    import numpy as np

    o = _options.record(_options.PIXELS, options, "dither_array")
    palette = getattr(o, "_palette", None)
    if palette is not None:
        o.pixel_form = L.BMPDITHER_FORM_INDICES
    layout, a = _pixels.as_layout(pixels, o)
    height, width = a.shape[0], a.shape[1]
    out = np.empty((height, width), dtype=np.uint8)
    error = L.ErrorRecord()
    rc = L.lib.bmpdither_pixels(a.ctypes.data, layout, width, height, a.strides[0], ctypes.byref(o),
                                out.ctypes.data, out.strides[0], ctypes.byref(error))
    if rc != L.BMPDITHER_OK:
        raise _errors.from_record(error)
    if palette is None:
        return out
    colours = np.array(palette.native, dtype=np.uint8).reshape(-1, 3)
    return colours[out] if options.get("rgb") else (out, colours)


@_options.takes(_options.IMAGE)
def dither_image(image: PIL.Image.Image, **options: Unpack[ImageOptions]) -> PIL.Image.Image:
    """A Pillow image to its halftone, a Pillow image as fits the halftone: mode "1" for black and
    white, "L" with levels=, "P" with colors= and its palette ("RGB" with rgb=True as well).
    Without size options it has the image's size and dpi; resize, crop, rotate and device make
    the picture those ask for, its dpi scaled as the picture was (or the device's, or dpi's).
    Every mode is taken: "1", "L", "LA", "P", "RGB", "RGBA", "I;16" (to 8 bits as 16-bit files
    are), "F" (0 to 255, as Pillow converts it), CMYK and the others Pillow turns into RGB; not
    "I", whose numbers have no fixed range. An image whose EXIF orientation turns it (a phone's
    photo as Image.open gives it) is turned first, as the tool and viewers turn it. Needs numpy."""
    from PIL import Image, ImageOps

    if not isinstance(image, Image.Image):
        raise TypeError(f"bmpdither: dither_image takes a PIL.Image.Image, not {type(image).__name__}")
    if image.getexif().get(0x0112, 1) not in (0, 1):
        image = ImageOps.exif_transpose(image)
    pixels = _pixels.image_pixels(image)
    whole = {k: v for k, v in options.items() if k not in _options.PIXELS and v is not None}
    if not whole:
        levels = options.get("levels") or 2
        return _pixels.halftone_image(dither_array(pixels, **options), image, levels > 2)
    # The size, placement and resolution are the engine's, for a picture: the image goes to it
    # as a PNG in memory (uncompressed), with its dpi, and comes back as one.
    record = _options.record(_options.IMAGE, options, "dither_image")
    record.format = L.BMPDITHER_FORMAT_PNG
    data = _pixels.as_png(pixels, record, image.info.get("dpi"))
    out = _pixels.image_of_png(_to_memory(L.lib.bmpdither_memory, data, len(data), ctypes.byref(record)))
    if out.mode == "P" and options.get("rgb"):
        dpi = out.info.get("dpi")
        out = out.convert("RGB")
        if dpi is not None:
            out.info["dpi"] = dpi
    return out


# --- Arguments


def _path(p: Any, subject: str) -> Union[bytes, str]:
    """A path in the form the system's calls take it: bytes, or str on Windows."""
    if not isinstance(p, (str, bytes, os.PathLike)):
        raise TypeError(f"bmpdither: the {subject} must be a path or a binary file object, not {type(p).__name__}")
    p = os.fspath(p)
    native = os.fsdecode(p) if sys.platform == "win32" else os.fsencode(p)
    if ("\0" if sys.platform == "win32" else b"\0") in native:
        raise InvalidPathError("embedded null byte", L.BMPDITHER_E_INVALID_PATH, subject, p)
    return native


def _utf8(native: Union[bytes, str]) -> bytes:
    """For the calls that take UTF-8 paths: bytes as they are, Windows' text as UTF-8 (where a
    lone surrogate is left for the engine to refuse)."""
    return native if isinstance(native, bytes) else native.encode("utf-8", "surrogatepass")


def _name_of(p: Any) -> Any:
    if hasattr(p, "read") or hasattr(p, "write"):
        name = getattr(p, "name", None)
        return name if isinstance(name, (str, bytes, os.PathLike)) else None
    return p


def _read(f: Any) -> bytes:
    data = None if isinstance(f, io.TextIOBase) else f.read()
    if data is None or isinstance(data, str):
        raise TypeError("bmpdither: the input file is open in text mode; open it in binary mode ('rb')")
    return data if isinstance(data, bytes) else bytes(data)


def _write_all(f: Any, data: bytes) -> None:
    if isinstance(f, io.TextIOBase):
        raise TypeError("bmpdither: the output file is open in text mode; open it in binary mode ('wb')")
    view = memoryview(data)
    while view:
        written = f.write(view)
        if written is None:  # a non-blocking raw file that takes nothing now
            raise OutputError("the output file object would block", L.BMPDITHER_E_WRITE_OUTPUT, "output",
                              _name_of(f))
        # as io.BufferedWriter judges a raw file: a count that is not one of the bytes given
        # would loop for ever (0, negative) or lose bytes unsaid (more than given)
        if not isinstance(written, int) or isinstance(written, bool) or not 0 < written <= len(view):
            raise OutputError(f"the output file object's write() returned {written!r} for {len(view)} bytes",
                              L.BMPDITHER_E_WRITE_OUTPUT, "output", _name_of(f))
        view = view[written:]


def _buffer(data: Any) -> Tuple[Any, int]:
    """What ctypes passes as `const void*`, and its size: without a copy where it can (bytes as
    they are, a writable contiguous buffer in place), else a copy."""
    if not isinstance(data, bytes):
        view = memoryview(data)
        if not view.readonly and view.c_contiguous and view.nbytes:
            view = view.cast("B")
            return (ctypes.c_char * view.nbytes).from_buffer(view), view.nbytes
        data = view.tobytes()
    return data, len(data)


def _to_memory(call: Any, *arguments: Any, error: Optional[L.ErrorRecord] = None,
               names: Optional[dict] = None) -> bytes:
    """Runs a call that hands over an output block, and returns its bytes."""
    error = error if error is not None else L.ErrorRecord()
    block, size = ctypes.c_void_p(), ctypes.c_size_t()
    rc = call(*arguments, ctypes.byref(block), ctypes.byref(size), ctypes.byref(error))
    if rc != L.BMPDITHER_OK:
        raise _errors.from_record(error, names)
    try:
        return ctypes.string_at(block, size.value)
    finally:
        L.lib.bmpdither_free(block)
