"""The engine's tables as Python values: its halftoning methods and its picture formats."""
from __future__ import annotations

from typing import Dict, Tuple

from . import _library as L


class Format(Tuple[bool, bool]):
    """A row of the engine's format table. As a tuple it is (reads, writes), as formats() gave
    it before it had more to tell; the rest are attributes, as os.stat_result's are."""

    key: str                # its name as the format option's value: "tiff"
    name: str               # its name in messages: "TIFF"
    aliases: Tuple[str, ...]            # other names format= takes: ("tif",)
    extensions: Tuple[str, ...]         # of its files: (".tif", ".tiff")
    output_extensions: Tuple[str, ...]  # those its written files take, the first for new names
    description: str
    depths: Tuple[int, ...]  # the bits per pixel it is written with
    default_depth: int       # those written when depth is 0
    kept_as: str             # the key of the format its pictures are written in to keep their family

    def __new__(cls, record: L.FormatRecord) -> "Format":
        self = super().__new__(cls, (bool(record.can_read), bool(record.can_write)))
        words = lambda field: tuple(L.text(field).split())  # noqa: E731
        self.key, self.name, self.description = L.text(record.key), L.text(record.name), L.text(record.description)
        self.aliases, self.extensions = words(record.aliases), words(record.extensions)
        self.output_extensions = words(record.output_extensions)
        self.depths = tuple(d for d in range(32) if record.depths >> d & 1)
        self.default_depth = record.default_depth
        kept = L.format_info(record.kept_as)
        self.kept_as = L.text(kept.key) if kept is not None else self.key
        return self

    @property
    def reads(self) -> bool:
        """This build reads the format."""
        return self[0]

    @property
    def writes(self) -> bool:
        """This build writes the format."""
        return self[1]

    def __repr__(self) -> str:
        return f"Format({self.key!r}, reads={self.reads}, writes={self.writes}, extensions={self.extensions})"


def methods() -> Dict[str, str]:
    """The halftoning methods: {name: one-line description}, the default first."""
    return dict(L.choices("method"))


def formats() -> Dict[str, Format]:
    """Every format the engine knows, those this build neither reads nor writes too:
    {name: Format}, where a Format is (reads, writes) with the rest of its row as attributes
    (key, aliases, extensions, output_extensions, description, depths, default_depth, kept_as)."""
    out = {}
    number = L.BMPDITHER_FORMAT_BMP
    while (record := L.format_info(number)) is not None:
        row = Format(record)
        out[row.name] = row
        number += 1
    return out
