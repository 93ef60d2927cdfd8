"""The options that calls take as keyword arguments. Their names, help, kinds and ranges are the
engine's one table, read here at import through bmpdither_option_info; their types for type
checkers are _optiontypes, written from the same table. Every value reaches the engine's record
through bmpdither_options_set, the one parser the tool, the C API and JavaScript use: a str as
it is (the tool's text: "384x", "10x10+0+0", "#fff", "Atkinson"), Python's own types (bool,
int, float, tuples of pixels or colours) written in that text first.

The checks here are of what Python can get wrong on its way there (True or False where a number
belongs and the other way round, a tuple of the wrong length, a NUL byte); what the names and
numbers mean is the engine's to judge."""
from __future__ import annotations

import ctypes
import inspect
import math
import numbers
import operator
import sys
import textwrap
from typing import Any, Callable, Dict, List, Mapping, Optional, Tuple, TypeVar, cast, get_type_hints

from . import _library as L
from ._errors import OptionError
from ._optiontypes import FileTable, PictureTable, PixelTable

FLAG, WHOLE, REAL, CHOICE, SIZE, CROP, COLOUR, COLOURS = (
    L.BMPDITHER_OPTION_FLAG, L.BMPDITHER_OPTION_WHOLE, L.BMPDITHER_OPTION_REAL, L.BMPDITHER_OPTION_CHOICE,
    L.BMPDITHER_OPTION_SIZE, L.BMPDITHER_OPTION_CROP, L.BMPDITHER_OPTION_COLOUR, L.BMPDITHER_OPTION_COLOURS)
SCOPE_PIXELS, SCOPE_PICTURE, SCOPE_FILE = L.BMPDITHER_SCOPE_PIXELS, L.BMPDITHER_SCOPE_PICTURE, L.BMPDITHER_SCOPE_FILE
FRONT_PYTHON = L.BMPDITHER_FRONT_PYTHON


class PixelOptions(PixelTable, total=False):
    """The options of every call: halftoning, levels, colours and tone."""

    # the package's own (no field of the record): with colors=, the halftone as the palette's
    # colours (an (H, W, 3) array, or an RGB image) in place of indices
    rgb: bool


class ImageOptions(PixelOptions, PictureTable, total=False):
    """The options of the calls that take whole pictures (files, bytes, Pillow images): those of
    every call, and the size, placement, device and resolution."""


class FileOptions(ImageOptions, FileTable, total=False):
    """The options of the calls that read and write picture files: those of pictures, and what
    only a file has (a format, a depth, the readers' rules)."""


Colour = Tuple[int, int, int]


class Palette:
    """The colours of colors= as the engine parsed them: native[k] is the colour the output holds
    for index k, measured[k] the one the device shows (the same unless given)."""

    def __init__(self, native: List[Colour], measured: List[Colour]) -> None:
        self.native = native
        self.measured = measured


def _is_bool(value: Any) -> bool:
    if isinstance(value, bool):
        return True
    numpy = sys.modules.get("numpy")
    return numpy is not None and isinstance(value, numpy.bool_)


def _whole(value: Any) -> Optional[int]:
    try:
        return None if _is_bool(value) else operator.index(value)
    except TypeError:
        return None


def _colour(item: Any) -> Optional[Colour]:
    try:
        values = [operator.index(v) for v in item]
    except TypeError:
        return None
    if len(values) != 3 or any(_is_bool(v) or not 0 <= v <= 255 for v in item):
        return None
    return (values[0], values[1], values[2])


def _hex(c: Colour) -> str:
    return "#%02x%02x%02x" % c


def _tuple(value: Any, length: int) -> Optional[List[Any]]:
    if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != length:
        return None
    return list(value)


class _Option:
    """A row of the engine's table as this package takes it."""

    def __init__(self, row: L.OptionRecord) -> None:
        self.key = L.text(row.name)  # the engine's name, as the tool's option
        self.name = self.key.replace("-", "_")
        self.kind = row.kind
        self.choices = L.text(row.choices) if row.choices else ""
        self.help = L.text(row.help)
        self.recommended = L.text(row.recommended)
        self.scope = row.scope
        self.annotation: Any = None
        self.default: Any = None

    def text(self, value: Any) -> str:
        """The value in the tool's spelling, as the engine's setter takes it."""
        name = self.name
        if isinstance(value, str):
            if "\0" in value:
                raise OptionError(f"embedded null character in {name}")
            return value
        kind = self.kind
        if kind == FLAG:
            if not _is_bool(value):
                raise OptionError(f"{name} must be True or False, not {value!r}")
            return "true" if value else "false"
        if kind == WHOLE:
            number = _whole(value)
            if number is None:
                raise OptionError(f"{name} must be a whole number, not {value!r}")
            return str(number)
        if kind == REAL:
            if _is_bool(value) or not isinstance(value, numbers.Real) or not math.isfinite(value):
                raise OptionError(f"{name} must be a finite number, not {value!r}")
            return repr(float(value))
        if kind == SIZE:
            sides = _tuple(value, 2)
            parts = None if sides is None else [None if v is None else _whole(v) for v in sides]
            if parts is None or any(p is None and v is not None for p, v in zip(parts, sides or [])):
                raise OptionError(f"{name} must be (width, height), either of them None, or 'WxH', not {value!r}")
            return "x".join(str(p) if p else "" for p in parts)  # a side None or 0 follows the other
        if kind == CROP:
            parts4 = _tuple(value, 4)
            if parts4 is None or any(_whole(v) is None for v in parts4):
                raise OptionError(f"{name} must be (left, top, width, height) or 'WxH+X+Y', not {value!r}")
            left, top, width, height = (_whole(v) for v in parts4)
            return f"{width}x{height}+{left}+{top}"
        if kind == COLOUR:
            rgb = _colour(value) if _tuple(value, 3) is not None else None
            if rgb is None:
                raise OptionError(f"{name} must be 'white', 'black', '#rrggbb', '#rgb' or (r, g, b), not {value!r}")
            return _hex(rgb)
        if kind == COLOURS:
            try:
                items = list(value)
            except TypeError:
                raise OptionError(f"{name} must be a preset's name or a list of (r, g, b) colours, not "
                                  f"{value!r}") from None
            colour_list = []
            for item in items:
                one = _colour(item)
                pair = _tuple(item, 2) if one is None else None
                measured, native = (_colour(pair[0]), _colour(pair[1])) if pair is not None else (None, None)
                if one is None and (measured is None or native is None):
                    raise OptionError(f"{name}: {item!r} is neither an (r, g, b) colour of 0 to 255 nor a (measured, "
                                      "native) pair of them")
                colour_list.append(_hex(one) if one is not None else f"{_hex(measured)}={_hex(native)}")  # type: ignore
            return ",".join(colour_list)
        raise OptionError(f"{name} must be a name such as {self.recommended!r}, not {value!r}")

    def store(self, record: L.Options, value: Any) -> None:
        error = L.ErrorRecord()
        if L.lib.bmpdither_options_set(ctypes.byref(record), self.name.encode("ascii"),
                                       self.text(value).encode("utf-8"), ctypes.byref(error)) != L.BMPDITHER_OK:
            raise OptionError(L.text(error.reason))
        if self.kind == COLOURS:  # the colours the engine parsed, for results in colours
            count = record.colour_count
            triples = lambda p: [cast(Colour, tuple(ctypes.string_at(p + 3 * k, 3))) for k in range(count)]  # noqa: E731
            record._palette = Palette(triples(record.colours), triples(record.measured_colours))

    def names(self) -> List[str]:
        return [name for name, _ in L.choices(self.choices)] if self.kind == CHOICE else []


def _rows() -> List[_Option]:
    out = []
    for i in range(L.lib.bmpdither_option_count()):
        row = L.OptionRecord()
        if L.lib.bmpdither_option_info_sized(i, ctypes.byref(row), ctypes.sizeof(row)) == L.BMPDITHER_OK:
            if not row.lacking & FRONT_PYTHON:
                out.append(_Option(row))
    return out


def _python_default(option: _Option) -> Any:
    """The recommended default as a Python value, where passing it gives the record that leaving
    the option out gives (else None: strength 1 is the record's 0)."""
    text = option.recommended
    if not text:
        return None
    parsers: Dict[int, Callable[[str], Any]] = {FLAG: lambda t: t == "true", WHOLE: int, REAL: float}
    value = parsers.get(option.kind, str)(text)
    left_out = L.recommended_options()
    given = L.recommended_options()
    try:
        option.store(given, value)
    except OptionError:
        return None
    return value if bytes(given) == bytes(left_out) else None


class _Local:
    """An option of the package's own, in no field of the record."""

    def __init__(self, name: str, help: str) -> None:
        self.name = name
        self.help = help
        self.kind = FLAG
        self.annotation: Any = bool
        self.default = False

    def store(self, record: L.Options, value: Any) -> None:
        if not _is_bool(value):
            raise OptionError(f"{self.name} must be True or False, not {value!r}")

    def names(self) -> List[str]:
        return []


ROWS = {o.name: o for o in _rows()}


def _table(options: type) -> Dict[str, Any]:
    hints = get_type_hints(options)
    table: Dict[str, Any] = {}
    for name, hint in hints.items():
        option = ROWS.get(name) or _Local(name, "with colors=, the halftone as the palette's colours (an (H, W, 3) "
                                                "array, or an RGB image) in place of indices")
        option.annotation = hint
        if isinstance(option, _Option):
            option.default = _python_default(option)
        table[name] = option
    return table


FILE = _table(FileOptions)
IMAGE = _table(ImageOptions)
PIXELS = _table(PixelOptions)


def describe(table: Dict[str, Any]) -> str:
    """The options of a table in words, with the names the engine takes for each."""
    lines = []
    for option in table.values():
        text = option.help
        names = option.names()
        if names and len(names) <= 20:
            text += ": " + ", ".join(n + (" (default)" if n == option.default else "") for n in names)
        lines += textwrap.wrap(text, 96, initial_indent=f"  {option.name:<12}", subsequent_indent=" " * 14)
    return "\n".join(lines)


def record(table: Dict[str, Any], given: Mapping[str, Any], call: str) -> L.Options:
    """The engine's record for the options given to `call`, every other one (and None) at the
    package's default."""
    for name in given:
        if name not in table:
            raise TypeError(f"{call}() got an unexpected keyword argument {name!r} (its options: {', '.join(table)})")
    o = L.recommended_options()
    for name, value in given.items():
        if value is not None:
            table[name].store(o, value)
    return o


F = TypeVar("F", bound=Callable[..., Any])


def takes(table: Dict[str, Any]) -> Callable[[F], F]:
    """Gives a function over **options the signature that lists them, for help() and the like;
    type checkers keep the function's own (its **options typed by the TypedDicts)."""

    def decorate(function: F) -> F:
        signature = inspect.signature(function)
        fixed = [p for p in signature.parameters.values() if p.kind != inspect.Parameter.VAR_KEYWORD]
        keywords = [inspect.Parameter(o.name, inspect.Parameter.KEYWORD_ONLY, default=o.default,
                                      annotation=o.annotation) for o in table.values()]
        setattr(function, "__signature__", signature.replace(parameters=fixed + keywords))
        return function

    return decorate
