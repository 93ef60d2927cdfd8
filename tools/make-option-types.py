#!/usr/bin/env python3
"""Writes the packages' option types from the engine's option table, as the built library
describes it (bmpdither_option_info): js/options.d.ts (the TypeScript keys and value types of
the npm package) and python/bmpdither/_optiontypes.py (the TypedDicts that the Python calls'
**options are typed by, for mypy); and from include/bmpdither.h, python/bmpdither/_records.py
(the package's ctypes structures of the header's records). With --check, writes nothing and fails when either file
differs from what the table gives (the build's test runs it so).

Usage: make-option-types.py LIBRARY [--check]"""
import ctypes
import os
import sys
import textwrap

import header_records

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
with open(os.path.join(ROOT, "include", "bmpdither.h"), encoding="utf-8") as header:
    HEADER = header.read()
_N = header_records.numbers(HEADER)
FLAG, WHOLE, REAL, CHOICE, SIZE, CROP, COLOUR, COLOURS = (
    _N["BMPDITHER_OPTION_" + k] for k in ("FLAG", "WHOLE", "REAL", "CHOICE", "SIZE", "CROP", "COLOUR", "COLOURS"))
TOOL, PYTHON, WASM = (_N["BMPDITHER_FRONT_" + k] for k in ("TOOL", "PYTHON", "WASM"))
PIXELS, PICTURE, FILE = (_N["BMPDITHER_SCOPE_" + k] for k in ("PIXELS", "PICTURE", "FILE"))


def rows(library, structures):
    lib = ctypes.CDLL(library)
    lib.bmpdither_option_count.argtypes = ()
    lib.bmpdither_option_info_sized.argtypes = (ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t)
    lib.bmpdither_choice_name.argtypes = (ctypes.c_char_p, ctypes.c_int)
    lib.bmpdither_choice_name.restype = ctypes.c_char_p
    lib.bmpdither_can_write.argtypes = (ctypes.c_int,)
    out = []
    for i in range(lib.bmpdither_option_count()):
        o = structures["OptionRecord"]()
        lib.bmpdither_option_info_sized(i, ctypes.byref(o), ctypes.sizeof(o))
        row = {f: getattr(o, f).decode() if isinstance(getattr(o, f), bytes) else getattr(o, f) for f, _ in o._fields_}
        names = []
        while row["kind"] == CHOICE and (n := lib.bmpdither_choice_name(o.choices, len(names))) is not None:
            names.append(n.decode())
        if row["choices"] == "format":  # those written: the files a caller can ask for
            names = [n for v, n in enumerate(names) if v == 0 or lib.bmpdither_can_write(v)]
        row["names"] = names
        out.append(row)
    return out


def number(v):
    return str(int(v)) if v == int(v) else f"{v:g}"


def help_text(row):
    text = row["help"].replace("*/", "* /")
    if row["kind"] in (WHOLE, REAL) and not row["values"] and row["max"] < 1e18:
        text += f" ({number(row['min'])} to {number(row['max'])})"
    if row["recommended"] and row["kind"] != FLAG:
        text += f"; default {row['recommended']}"
    return text


def camel(name):
    head, *rest = name.split("-")
    return head + "".join(part.capitalize() for part in rest)


def ts_type(row):
    kind = row["kind"]
    if kind == FLAG:
        return "boolean"
    if kind == WHOLE:
        if row["values"]:
            return " | ".join(row["values"].split())
        return "number | bigint" if row["max"] > 2 ** 53 else "number"
    if kind == REAL:
        return "number"
    if kind == CHOICE:  # a long list (the devices) is open: a devices file adds names
        return " | ".join(f"'{n}'" for n in row["names"]) if len(row["names"]) <= 20 else "string"
    return {SIZE: "string | readonly [number | null, number | null]",
            CROP: "string | readonly [number, number, number, number]",
            COLOUR: "string | readonly [number, number, number]",
            COLOURS: "string | readonly Colour[]"}[kind]


def typescript(table):
    lines = ["// The options' keys and value types, written by tools/make-option-types.py from the engine's",
             "// option table (src/engine/OptionRows.h): do not edit. index.d.ts takes them from here.", "",
             "/** A colour: \"#rrggbb\", or [red, green, blue] of 0 to 255. */",
             "export type Colour = string | readonly [number, number, number];", ""]
    groups = [("DitherOptions", PIXELS | PICTURE,
               "What the engine does, for every call. Each key is the tool's option (dotGain for --dot-gain);\n"
               "a value may also be the tool's text for it (\"384x\", \"10x10+0+0\", \"#fff\")."),
              ("FileOnlyOptions", FILE, "What only a written or read file has.")]
    for name, scope, doc in groups:
        lines += ["/**"] + [f" * {line}" for line in doc.split("\n")] + [" */", f"export interface {name} {{"]
        for row in table:
            if row["lacking"] & WASM or not row["scope"] & scope:
                continue
            wrapped = textwrap.wrap(help_text(row), 100)
            lines.append("")
            lines[-1] = "    /** " + wrapped[0] + (" */" if len(wrapped) == 1 else "")
            lines += ["     * " + w for w in wrapped[1:]]
            if len(wrapped) > 1:
                lines.append("     */")
            lines.append(f"    {camel(row['name'])}?: {ts_type(row)};")
        lines += ["}", ""]
    return "\n".join(lines)


def py_type(row):
    kind = row["kind"]
    return {FLAG: "bool", WHOLE: "int", REAL: "float", CHOICE: "str",
            SIZE: "Union[str, Tuple[Optional[int], Optional[int]]]",
            CROP: "Union[str, Tuple[int, int, int, int]]", COLOUR: "Union[str, Tuple[int, int, int]]",
            COLOURS: "Union[str, Sequence[Any]]"}[kind]


def python(table):
    lines = ['"""The options\' names and types, written by tools/make-option-types.py from the engine\'s',
             "option table (src/engine/OptionRows.h): do not edit. Each call's **options are typed by",
             "these (with the package's own in _options); the engine checks their values by the same",
             'table. A str is also taken for every option: the tool\'s text for it ("384x", "#fff")."""',
             "from __future__ import annotations", "", "from typing import Any, Optional, Sequence, Tuple, TypedDict, Union", ""]
    groups = [("PixelTable", PIXELS, "The table's options of every call: halftoning, levels, colours and tone."),
              ("PictureTable", PICTURE, "The table's options of whole pictures: size, placement, device, resolution."),
              ("FileTable", FILE, "The table's options of files: a format, a depth, the readers' rules.")]
    for name, scope, doc in groups:
        lines += ["", f"class {name}(TypedDict, total=False):", f'    """{doc}"""', ""]
        for row in table:
            if row["lacking"] & PYTHON or not row["scope"] & scope:
                continue
            for w in textwrap.wrap(help_text(row), 100):
                lines.append(f"    # {w}")
            lines.append(f"    {row['name'].replace('-', '_')}: {py_type(row)}")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    try:
        layouts = header_records.records(HEADER)
    except header_records.HeaderError as e:
        sys.exit(f"make-option-types.py: include/bmpdither.h: {e}")
    table = rows(sys.argv[1], header_records.structures(layouts))
    stale = []
    for path, text in ((os.path.join(ROOT, "js", "options.d.ts"), typescript(table)),
                       (os.path.join(ROOT, "python", "bmpdither", "_optiontypes.py"), python(table)),
                       (os.path.join(ROOT, "python", "bmpdither", "_records.py"), header_records.python(layouts))):
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        if len(sys.argv) == 3:
            stale.append(os.path.relpath(path, ROOT))
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        sys.exit("make-option-types.py: not what the option table and the header give (run tools/make-option-types.py "
                 f"build/libbmpdither.so): {', '.join(stale)}")


if __name__ == "__main__":
    main()
