"""What the package restates of bmpdither.h, compared with the header itself: the records field
for field (names, types, and with a C compiler at hand every offset and size), every number
named after one of its macros, a class for every result code, and the version."""
import ctypes
import importlib.metadata
import os
import re
import shutil
import subprocess

import pytest

import bmpdither
from bmpdither import _errors, _library

from conftest import ROOT

HEADER = os.path.join(ROOT, "include", "bmpdither.h")
C_TYPES = {"size_t": ctypes.c_size_t, "uint64_t": ctypes.c_uint64, "uint32_t": ctypes.c_uint32, "int": ctypes.c_int,
           "unsigned": ctypes.c_uint, "long": ctypes.c_long, "char": ctypes.c_char, "double": ctypes.c_double}
RECORDS = {"bmpdither_options": _library.Options, "bmpdither_error": _library.ErrorRecord}


@pytest.fixture(scope="module")
def header():
    if not os.path.exists(HEADER):
        pytest.skip(f"{HEADER} is not here")
    with open(HEADER, encoding="utf-8") as f:
        return re.sub(r"/\*.*?\*/|//[^\n]*", "", f.read(), flags=re.S)


def header_fields(header, record):
    body = re.search(r"typedef struct %s \{(.*?)\} %s;" % (record, record), header, re.S).group(1)
    fields = []
    for declaration in filter(None, (d.strip() for d in body.split(";"))):
        ctype, name, count = re.fullmatch(r"(.+?)\s+(\w+)(?:\[(\d+)\])?", " ".join(declaration.split())).groups()
        fields.append((name, C_TYPES[ctype] * int(count) if count else C_TYPES[ctype]))
    return fields


@pytest.mark.parametrize("record", sorted(RECORDS))
def test_records_are_the_headers(header, record):
    ours = [(name, ctype) for name, ctype in RECORDS[record]._fields_]
    theirs = header_fields(header, record)
    assert [n for n, _ in ours] == [n for n, _ in theirs]
    for (name, mine), (_, want) in zip(ours, theirs):
        assert ctypes.sizeof(mine) == ctypes.sizeof(want) and getattr(mine, "_type_", mine) == getattr(want, "_type_", want), name


def test_records_have_the_compilers_layout(header, tmp_path):
    """The offsets and sizes a C compiler gives the records are those ctypes gives."""
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        pytest.skip("no C compiler")
    lines = []
    for record, structure in RECORDS.items():
        lines.append(f'printf("{record} %zu\\n", sizeof({record}));')
        lines += [f'printf("{record}.{name} %zu\\n", offsetof({record}, {name}));' for name, _ in structure._fields_]
    source = tmp_path / "layout.c"
    source.write_text("#include <stddef.h>\n#include <stdio.h>\n#include <bmpdither.h>\nint main(void) {\n"
                      + "\n".join(lines) + "\nreturn 0;\n}\n")
    subprocess.run([cc, "-I", os.path.dirname(HEADER), str(source), "-o", str(tmp_path / "layout")], check=True)
    printed = subprocess.run([str(tmp_path / "layout")], capture_output=True, text=True, check=True).stdout
    want = {}
    for record, structure in RECORDS.items():
        want[record] = ctypes.sizeof(structure)
        want.update({f"{record}.{name}": getattr(structure, name).offset for name, _ in structure._fields_})
    assert dict((k, int(v)) for k, v in (line.split() for line in printed.splitlines())) == want


def test_numbers_are_the_headers(header):
    defines = dict(re.findall(r"#define (BMPDITHER_\w+) +(\w+)", header))
    ours = {name: value for name, value in vars(_library).items() if name.startswith("BMPDITHER_")}
    assert ours
    for name, value in ours.items():
        assert name in defines, name
        theirs = defines[name]
        theirs = defines.get(theirs, theirs)  # an alias names another macro
        assert value == int(theirs), name
    codes = {int(defines.get(v, v)) for n, v in defines.items() if n.startswith("BMPDITHER_E_")}
    assert codes == {c.code for c in _errors.ERRORS}, "a class for every result code"


def test_version(header):
    assert bmpdither.__version__ == re.search(r'#define BMPDITHER_VERSION_STRING "([^"]+)"', header).group(1)
    with open(os.path.join(ROOT, "python", "pyproject.toml"), encoding="utf-8") as f:
        assert re.search(r'^version = "([^"]+)"', f.read(), re.M).group(1) == bmpdither.__version__
    try:
        installed = importlib.metadata.version("bmpdither")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("the package is not installed")
    assert installed == bmpdither.__version__
