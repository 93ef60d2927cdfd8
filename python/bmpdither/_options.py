"""The options that calls take as keyword arguments: one line each in PixelOptions, ImageOptions
or FileOptions, giving its type (for type checkers and IDEs) and its kind (its default, and how a
value is checked and stored in the engine's record: the field of the same name, or the fields
its kind names). Signatures for help() and the record a call passes to the engine are made from
these classes.

The checks here are of what Python can get wrong on its way to the record (a name that is not a
str, a NUL byte, a number that does not fit the field, True or False where a number belongs and
the other way round); what the numbers and names mean is the engine's to judge."""
from __future__ import annotations

import ctypes
import inspect
import math
import numbers
import operator
import re
import sys
import textwrap
from typing import (Annotated, Any, Callable, Dict, List, Mapping, Optional, Sequence, Tuple, TypedDict, Union,
                    get_type_hints)

from . import _library as L
from ._errors import OptionError


class _Kind:
    default: Any = None
    doc = ""
    fields: Tuple[str, ...] = ()  # the record's fields it sets, when not the one of its name
    local = False  # True: the package's own, in no field of the record

    def convert(self, name: str, value: Any, field: type) -> Any:
        raise NotImplementedError

    def store(self, record: Any, name: str, value: Any, field: type) -> None:
        setattr(record, name, self.convert(name, value, field))


class _Name(_Kind):
    """One of the engine's names for a method, rule or format, case-insensitive."""

    def __init__(self, kind: str, default: Optional[str], doc: str) -> None:
        self.kind = kind
        self.default = default
        self.doc = doc

    def convert(self, name: str, value: Any, field: type) -> int:
        if not isinstance(value, str):
            raise OptionError(f"{name} must be a name such as {self.example()!r}, not {value!r}")
        if "\0" in value:
            raise OptionError(f"embedded null character in {name}")
        number = L.number_of(self.kind, value)
        if number < 0:
            raise OptionError(f"unknown {name} {value!r} (known: {', '.join(self.names())})")
        return number

    def names(self) -> List[str]:
        return [name for name, _ in L.choices(self.kind)]

    def example(self) -> str:
        return self.default or self.names()[-1]


class _Flag(_Kind):
    """True or False (numpy's bool too); numbers are refused, as `invert=1` is a slip as often as not."""

    default = False

    def __init__(self, doc: str) -> None:
        self.doc = doc

    def convert(self, name: str, value: Any, field: type) -> int:
        if not _is_bool(value):
            raise OptionError(f"{name} must be True or False, not {value!r}")
        return 1 if value else 0


class _Number(_Kind):
    """A whole number that the record's field holds (so threads=-1 or max_pixels=2**64 is refused
    here, not wrapped around); never True or False."""

    def __init__(self, doc: str, default: int = 0) -> None:
        self.default = default
        self.doc = doc

    def convert(self, name: str, value: Any, field: type) -> int:
        try:
            number = None if _is_bool(value) else operator.index(value)
        except TypeError:
            number = None
        if number is None:
            raise OptionError(f"{name} must be a whole number, not {value!r}")
        bits = 8 * ctypes.sizeof(field)
        signed = field(-1).value == -1
        low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
        if not low <= number <= high:
            raise OptionError(f"{name} must be from {low} to {high}, not {number}")
        return number


class _Real(_Kind):
    """A number, whole or not (numpy's too); the engine judges its range."""

    def __init__(self, doc: str, default: float = 0) -> None:
        self.default = default
        self.doc = doc

    def convert(self, name: str, value: Any, field: type) -> float:
        if _is_bool(value) or not isinstance(value, numbers.Real) or not math.isfinite(value):
            raise OptionError(f"{name} must be a finite number, not {value!r}")
        return float(value)


def _whole(name: str, value: Any, what: str) -> int:
    """A whole number of pixels that a uint32_t field holds."""
    try:
        number = None if _is_bool(value) else operator.index(value)
    except TypeError:
        number = None
    if number is None or not 0 <= number < 1 << 32:
        raise OptionError(f"{name}: {what} must be a whole number of pixels, not {value!r}")
    return number


class _Size(_Kind):
    """(width, height) in pixels, either side None (or 0) to follow the other's scale."""

    fields = ("resize_width", "resize_height")

    def __init__(self, doc: str) -> None:
        self.doc = doc

    def store(self, record: Any, name: str, value: Any, field: type) -> None:
        if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
            raise OptionError(f"{name} must be (width, height), either of them None, not {value!r}")
        width, height = (0 if v is None else _whole(name, v, side) for v, side in zip(value, ("the width", "the height")))
        if width == 0 and height == 0:
            raise OptionError(f"{name} needs a width or a height, not {value!r}")
        record.resize_width, record.resize_height = width, height


class _Crop(_Kind):
    """(left, top, width, height) in pixels of the picture."""

    fields = ("crop_x", "crop_y", "crop_width", "crop_height")

    def __init__(self, doc: str) -> None:
        self.doc = doc

    def store(self, record: Any, name: str, value: Any, field: type) -> None:
        if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 4:
            raise OptionError(f"{name} must be (left, top, width, height), not {value!r}")
        parts = [_whole(name, v, what) for v, what in zip(value, ("the left offset", "the top offset", "the width",
                                                                  "the height"))]
        if parts[2] == 0 or parts[3] == 0:
            raise OptionError(f"{name}: the width and the height must be 1 or more, not {value!r}")
        record.crop_x, record.crop_y, record.crop_width, record.crop_height = parts


class _Colour(_Kind):
    """A colour: "white", "black", "#rrggbb", "#rgb" or (red, green, blue) of 0 to 255."""

    def __init__(self, doc: str) -> None:
        self.default = "white"
        self.doc = doc

    def convert(self, name: str, value: Any, field: type) -> int:
        rgb = None
        if isinstance(value, str):
            named = {"white": (255, 255, 255), "black": (0, 0, 0)}
            digits = value[1:] if value.startswith("#") else ""
            if value.lower() in named:
                rgb = named[value.lower()]
            elif re.fullmatch(r"[0-9a-fA-F]{6}", digits):
                rgb = tuple(int(digits[i:i + 2], 16) for i in (0, 2, 4))
            elif re.fullmatch(r"[0-9a-fA-F]{3}", digits):
                rgb = tuple(17 * int(c, 16) for c in digits)
        elif hasattr(value, "__len__") and len(value) == 3 and all(
                not _is_bool(v) and isinstance(v, numbers.Integral) and 0 <= v <= 255 for v in value):
            rgb = tuple(int(v) for v in value)
        if rgb is None:
            raise OptionError(f"{name} must be 'white', 'black', '#rrggbb', '#rgb' or (r, g, b), not {value!r}")
        # white is the record's default, 0
        return 0 if rgb == (255, 255, 255) else L.PAD_RGB_FLAG | rgb[0] << 16 | rgb[1] << 8 | rgb[2]


class _Strength(_Kind):
    """A share from 0 to 1, as a float or int (not True or False)."""

    default = 1.0

    def __init__(self, doc: str) -> None:
        self.doc = doc

    def convert(self, name: str, value: Any, field: type) -> float:
        if _is_bool(value) or not isinstance(value, (int, float)) and not hasattr(value, "__float__"):
            raise OptionError(f"{name} must be a number from 0 to 1, not {value!r}")
        share = float(value)
        if not 0 <= share <= 1:  # NaN too
            raise OptionError(f"{name} must be from 0 to 1, not {value!r}")
        # the record's 0 is all of the error, and none has a number of its own
        return 0.0 if share == 1 else L.STRENGTH_NONE if share == 0 else share


class _Choice(_Flag):
    """True or False for what the package does with the engine's result itself (no field)."""

    local = True

    def store(self, record: Any, name: str, value: Any, field: type) -> None:
        self.convert(name, value, field)


Colour = Tuple[int, int, int]


class Palette:
    """The colours of colors= as the engine parsed them: native[k] is the colour the output holds
    for index k, measured[k] the one the device shows (the same unless given)."""

    def __init__(self, native: List[Colour], measured: List[Colour]) -> None:
        self.native = native
        self.measured = measured


class _Colours(_Kind):
    """A palette: a preset's name or a SPEC as the tool's --colors takes it (the engine parses
    both), or a list of (r, g, b) colours, each may be a (measured, native) pair of them. Stored in
    the record's colours, measured_colours and colour_count, its buffers kept on the record."""

    fields = ("colours", "measured_colours", "colour_count")

    def __init__(self, doc: str) -> None:
        self.doc = doc

    def convert(self, name: str, value: Any, field: type) -> Palette:
        if isinstance(value, str):
            if "\0" in value:
                raise OptionError(f"embedded null character in {name}")
            native, measured = (ctypes.c_uint8 * 768)(), (ctypes.c_uint8 * 768)()
            count = ctypes.c_uint()
            error = L.ErrorRecord()
            if L.lib.bmpdither_parse_colours(value.encode("utf-8"), native, measured, ctypes.byref(count),
                                             ctypes.byref(error)) != L.BMPDITHER_OK:
                raise OptionError(f"{name}: {L.text(error.reason)}")
            triples = lambda a: [tuple(a[3 * k:3 * k + 3]) for k in range(count.value)]  # noqa: E731
            return Palette(triples(native), triples(measured))
        try:
            items = list(value)
        except TypeError:
            raise OptionError(f"{name} must be a preset's name or a list of (r, g, b) colours, not {value!r}") from None
        native, measured = [], []
        for item in items:
            pair = _colour_pair(item)
            if pair is None:
                raise OptionError(f"{name}: {item!r} is neither an (r, g, b) colour of 0 to 255 nor a (measured, "
                                  "native) pair of them")
            measured.append(pair[0])
            native.append(pair[1])
        if not 2 <= len(native) <= 256:
            raise OptionError(f"{name} must have 2 to 256 colours, not {len(native)}")
        return Palette(native, measured)

    def store(self, record: Any, name: str, value: Any, field: type) -> None:
        palette = self.convert(name, value, field)
        flat = lambda colours: (ctypes.c_uint8 * (3 * len(colours)))(*(v for c in colours for v in c))  # noqa: E731
        record._colour_buffers = (flat(palette.native), flat(palette.measured))
        record.colours = ctypes.addressof(record._colour_buffers[0])
        record.measured_colours = ctypes.addressof(record._colour_buffers[1])
        record.colour_count = len(palette.native)
        record._palette = palette


def _colour(item: Any) -> Optional[Colour]:
    try:
        values = [operator.index(v) for v in item]
    except TypeError:
        return None
    if len(values) != 3 or any(_is_bool(v) or not 0 <= v <= 255 for v in item):
        return None
    return (values[0], values[1], values[2])


def _colour_pair(item: Any) -> Optional[Tuple[Colour, Colour]]:
    one = _colour(item)
    if one is not None:
        return one, one
    try:
        parts = list(item)
    except TypeError:
        return None
    if len(parts) != 2:
        return None
    measured, native = _colour(parts[0]), _colour(parts[1])
    return (measured, native) if measured is not None and native is not None else None


def _is_bool(value: Any) -> bool:
    if isinstance(value, bool):
        return True
    numpy = sys.modules.get("numpy")
    return numpy is not None and isinstance(value, numpy.bool_)


class PixelOptions(TypedDict, total=False):
    """The options of every call: halftoning and tone."""

    method: Annotated[str, _Name("method", "floyd-steinberg", "the halftoning method (module: the module's own "
                                                              "ordered dither)")]
    serpentine: Annotated[bool, _Flag("True: error diffusion's rows alternate direction")]
    gray: Annotated[str, _Name("gray", "linear", "how colours become gray (mean: the module's rule)")]
    invert: Annotated[bool, _Flag("True: black and white swapped")]
    background: Annotated[str, _Name("background", "white", "what transparent pixels show")]
    max_pixels: Annotated[int, _Number("the largest picture accepted, in pixels; 0: the default limits")]
    threads: Annotated[int, _Number("most threads for one picture (the reader and writer beside the halftone, "
                                    "error diffusion's rows, a large JPEG's decoders, a large PNG's read-ahead); 0: "
                                    "the CPUs the process may run on. The result does not depend on it")]
    levels: Annotated[int, _Number("gray levels, 2 to 256: level k is the gray round(255 k / (levels - 1)); 0: 2, "
                                   "black and white")]
    colors: Annotated[Union[str, Sequence[Any]], _Colours(
        "a palette in place of gray levels: a preset's name (the colour presets of presets()), a SPEC such as "
        "'#000000,#ffffff,#ff0000' (MEASURED=NATIVE pairs too), or a list of (r, g, b) colours, each may be a "
        "(measured, native) pair; arrays then come back as (indices, palette)")]
    match: Annotated[str, _Name("match", "linear", "where a palette's nearest colour is chosen (linear: where the errors are "
                                                    "measured)")]
    gamut: Annotated[str, _Name("gamut", "map", "a palette's colours its inks cannot mix: map (moved into the inks' "
                                                "gamut, lightness and hue kept) or clip (each channel clamped only)")]
    strength: Annotated[float, _Strength("the share of the error passed on, or for ordered methods the spread of "
                                         "the map, 0 to 1")]
    rgb: Annotated[bool, _Choice("True: with colors=, the halftone as the palette's colours (an (H, W, 3) array, or an "
                                 "RGB image) in place of indices")]
    normalize: Annotated[bool, _Flag("True: the 0.5 % and 99.5 % points stretched to black and white")]
    tone: Annotated[str, _Name("tone", "given", "auto: normalize, and a gamma that puts the picture's median at "
                                                "mid-gray; given: the tone options as they are")]
    sharpen: Annotated[float, _Real("an unsharp mask (a Gaussian of 1 pixel) of this amount, 0 to 10")]
    brightness: Annotated[float, _Real("percent, -100 to 100, as ImageMagick's -brightness-contrast")]
    contrast: Annotated[float, _Real("percent, -100 to 100, as ImageMagick's -brightness-contrast")]
    gamma: Annotated[float, _Real("out = in ** (1 / gamma), 0.01 to 100: above 1 brightens the midtones; 0 or 1: "
                                  "none", 0)]
    dot_gain: Annotated[float, _Real("compensation of dots that spread by this many percent at 50 % gray, 0 to 25")]


class ImageOptions(PixelOptions, total=False):
    """The options of the calls that take whole pictures (files, bytes, Pillow images): those of
    every call, and the size, placement and resolution."""

    resize: Annotated[Optional[Tuple[Optional[int], Optional[int]]],
                      _Size("(width, height) to fit the picture to, in linear light; a side None follows the "
                            "other's scale: (384, None) is 384 wide")]
    fit: Annotated[str, _Name("fit", "auto", "with both sides given, how the picture goes onto them")]
    gravity: Annotated[str, _Name("gravity", "center", "where the picture sits when it is padded or cut")]
    pad: Annotated[Union[str, Tuple[int, int, int]], _Colour("contain's padding: 'white', 'black', '#rrggbb' or (r, g, b)")]
    filter: Annotated[str, _Name("filter", "lanczos", "the resampling filter")]
    crop: Annotated[Optional[Tuple[int, int, int, int]],
                    _Crop("(left, top, width, height) of the picture, cut out before the fit")]
    rotate: Annotated[int, _Number("90, 180 or 270: turned clockwise after the fit (panels mounted sideways)")]
    device: Annotated[Optional[str], _Name("device", None, "a printer or panel whose size, fit, rotation, gray "
                                                           "levels or palette, and resolution apply, where the "
                                                           "options do not say")]
    dpi: Annotated[int, _Number("the output's resolution in dots per inch, written in BMP, PNG and TIFF; 0: the "
                                "input's own (scaled as the picture was) or the device's")]


class FileOptions(ImageOptions, total=False):
    """The options of the calls that read and write picture files: those of pictures, and what
    only a file has (a palette rule, a format, a depth)."""

    palette: Annotated[str, _Name("palette", "colour", "8-bit palette pictures: the colour gives the gray, or the "
                                                       "index is the gray level (the module's rule)")]
    depth: Annotated[int, _Number("bits per output pixel, 1, 2, 4 or 8; 0: the format's own (BMP 8, others 1), and "
                                  "for levels and colours the fewest that hold them")]
    planes: Annotated[bool, _Flag("True: a palette of black, white and one colour (bwr, bwy) is written in the raw "
                                  "and C header formats as two 1-bit planes, black then colour")]
    set_bits: Annotated[str, _Name("set_bits", "ink", "the raw and C header forms of black and white and of two "
                                                      "planes: a set bit is ink (black is 1) or paper (white is 1)")]
    strict: Annotated[bool, _Flag("True: a picture whose damage the reader would repair (a JPEG's extraneous bytes, "
                                  "a bad Huffman code) is refused; else it is read")]
    format: Annotated[Optional[str], _Name("format", None, "the output's format (None: by the output's name, "
                                                           "else BMP)")]


class _Option:
    def __init__(self, name: str, hint: Any) -> None:
        self.name = name
        self.annotation = hint.__origin__
        self.kind = hint.__metadata__[0]
        names = self.kind.fields or (name,)
        fields = dict(L.Options._fields_)
        assert self.kind.local or all(n in fields for n in names), name  # every other option is the record's
        self.field = fields.get(name)


def _table(options: type) -> Dict[str, _Option]:
    hints = get_type_hints(options, globalns=globals(), include_extras=True)
    return {name: _Option(name, hint) for name, hint in hints.items()}


FILE = _table(FileOptions)
IMAGE = _table(ImageOptions)
PIXELS = _table(PixelOptions)


def describe(table: Dict[str, _Option]) -> str:
    """The options of a table in words, with the names the engine takes for each."""
    lines = []
    for option in table.values():
        text = option.kind.doc
        if isinstance(option.kind, _Name):
            text += ": " + ", ".join(n + (" (default)" if n == option.kind.default else "") for n in option.kind.names())
        lines += textwrap.wrap(text, 96, initial_indent=f"  {option.name:<12}", subsequent_indent=" " * 14)
    return "\n".join(lines)


def record(table: Dict[str, _Option], given: Mapping[str, Any], call: str) -> L.Options:
    """The engine's record for the options given to `call`, every other one (and None) at the
    package's default."""
    o = L.new_options()
    for name in given:
        if name not in table:
            raise TypeError(f"{call}() got an unexpected keyword argument {name!r} (its options: {', '.join(table)})")
    for name, option in table.items():
        value = given.get(name)
        if value is None:
            value = option.kind.default
        if value is not None:
            option.kind.store(o, name, value, option.field)
    return o


def takes(table: Dict[str, _Option]) -> Callable:
    """Gives a function over **options the signature that lists them, for help() and the like."""

    def decorate(function: Callable) -> Callable:
        signature = inspect.signature(function)
        fixed = [p for p in signature.parameters.values() if p.kind != inspect.Parameter.VAR_KEYWORD]
        keywords = [inspect.Parameter(o.name, inspect.Parameter.KEYWORD_ONLY, default=o.kind.default,
                                      annotation=o.annotation) for o in table.values()]
        setattr(function, "__signature__", signature.replace(parameters=fixed + keywords))
        return function

    return decorate
