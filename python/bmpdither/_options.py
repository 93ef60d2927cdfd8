"""The options that calls take as keyword arguments: one line each in FileOptions or PixelOptions,
giving its type (for type checkers and IDEs) and its kind (its default, and how a value is checked
and stored in the engine's record field of the same name). Signatures for help() and the
record a call passes to the engine are made from these two classes.

The checks here are of what Python can get wrong on its way to the record (a name that is not a
str, a NUL byte, a number that does not fit the field, True or False where a number belongs and
the other way round); what the numbers and names mean is the engine's to judge."""
from __future__ import annotations

import ctypes
import inspect
import operator
import sys
import textwrap
from typing import Annotated, Any, Callable, Dict, List, Mapping, Optional, TypedDict, get_type_hints

from . import _library as L
from ._errors import OptionError


class _Kind:
    default: Any = None
    doc = ""

    def convert(self, name: str, value: Any, field: type) -> Any:
        raise NotImplementedError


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


def _is_bool(value: Any) -> bool:
    if isinstance(value, bool):
        return True
    numpy = sys.modules.get("numpy")
    return numpy is not None and isinstance(value, numpy.bool_)


class PixelOptions(TypedDict, total=False):
    """The options of every call: halftoning and tone."""

    method: Annotated[str, _Name("method", "bayer8", "the halftoning method")]
    serpentine: Annotated[bool, _Flag("True: error diffusion's rows alternate direction")]
    gray: Annotated[str, _Name("gray", "mean", "how colours become gray")]
    invert: Annotated[bool, _Flag("True: black and white swapped")]
    background: Annotated[str, _Name("background", "white", "what transparent pixels show")]
    max_pixels: Annotated[int, _Number("the largest picture accepted, in pixels; 0: the default limits")]
    threads: Annotated[int, _Number("threads for one picture (error diffusion, a large JPEG's decoding); 0: as "
                                    "many as help. The result does not depend on it")]


class FileOptions(PixelOptions, total=False):
    """The options of the calls that read and write picture files: those of every call, and
    what only a file has (a palette, a format, a depth, a resolution)."""

    palette: Annotated[str, _Name("palette", "index", "8-bit palette pictures: the index is the gray level, or "
                                                      "the colour gives it")]
    depth: Annotated[int, _Number("bits per output pixel, 1 or 8; 0: the format's own (BMP 8, others 1)")]
    format: Annotated[Optional[str], _Name("format", None, "the output's format (None: by the output's name, "
                                                           "else BMP)")]
    dpi: Annotated[int, _Number("the output's resolution in dots per inch, written in BMP, PNG and TIFF; 0: the "
                                "input's own")]


class _Option:
    def __init__(self, name: str, hint: Any) -> None:
        self.name = name
        self.annotation = hint.__origin__
        self.kind = hint.__metadata__[0]
        self.field = next(field[1] for field in L.Options._fields_ if field[0] == name)


def _table(options: type) -> Dict[str, _Option]:
    hints = get_type_hints(options, globalns=globals(), include_extras=True)
    return {name: _Option(name, hint) for name, hint in hints.items()}


FILE = _table(FileOptions)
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
    """The engine's record for the options given to `call` (None: the default)."""
    o = L.new_options()
    for name, value in given.items():
        option = table.get(name)
        if option is None:
            raise TypeError(f"{call}() got an unexpected keyword argument {name!r} (its options: {', '.join(table)})")
        if value is not None:
            setattr(o, name, option.kind.convert(name, value, option.field))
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
