"""What the package takes from bmpdither.h, compared with the header itself: the records written
from it (names, types, and with a C compiler at hand every offset and size; a header changed
under them is caught), every number named after one of its macros, a class for every result
code, and the version."""
import ctypes
import importlib.metadata
import os
import re
import shutil
import subprocess
import sys

import pytest

import bmpdither
from bmpdither import _errors, _library

from conftest import ROOT

HEADER = os.path.join(ROOT, "include", "bmpdither.h")
RECORDS = {"bmpdither_options": _library.Options, "bmpdither_option": _library.OptionRecord,
           "bmpdither_format": _library.FormatRecord, "bmpdither_error": _library.ErrorRecord}


@pytest.fixture(scope="module")
def source():
    if not os.path.exists(HEADER):
        pytest.skip(f"{HEADER} is not here")
    with open(HEADER, encoding="utf-8") as f:
        return f.read()


@pytest.fixture(scope="module")
def header(source):
    return re.sub(r"/\*.*?\*/|//[^\n]*", "", source, flags=re.S)


@pytest.fixture(scope="module")
def records():
    """tools/header_records.py, the reader the package's records are written by."""
    tools = os.path.join(ROOT, "tools")
    if not os.path.exists(os.path.join(tools, "header_records.py")):
        pytest.skip("tools/header_records.py is not here")
    sys.path.insert(0, tools)
    try:
        import header_records
    finally:
        sys.path.remove(tools)
    return header_records


def layout(structure):
    return [(name, ctypes.sizeof(t), getattr(t, "_type_", t)) for name, t in structure._fields_]


def test_records_are_the_headers(source, records):
    """The installed package's records are what the header gives now (option_types checks the
    tree's copy; this one is the copy installed)."""
    made = records.structures(records.records(source))
    assert {record: layout(made[name]) for record, name in records.RECORDS.items()} == \
           {record: layout(structure) for record, structure in RECORDS.items()}


def compiled_layout(header_dir, tmp_path):
    """{record: size, record.field: offset} as a C compiler lays out the header in header_dir, for
    the fields the package's records name; None when it does not compile."""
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
    if subprocess.run([cc, "-I", str(header_dir), str(source), "-o", str(tmp_path / "layout")],
                      capture_output=True).returncode != 0:
        return None
    printed = subprocess.run([str(tmp_path / "layout")], capture_output=True, text=True, check=True).stdout
    return dict((k, int(v)) for k, v in (line.split() for line in printed.splitlines()))


def ctypes_layout():
    want = {}
    for record, structure in RECORDS.items():
        want[record] = ctypes.sizeof(structure)
        want.update({f"{record}.{name}": getattr(structure, name).offset for name, _ in structure._fields_})
    return want


def test_records_have_the_compilers_layout(source, tmp_path):
    """The offsets and sizes a C compiler gives the records are those ctypes gives."""
    assert compiled_layout(os.path.dirname(HEADER), tmp_path) == ctypes_layout()


# A field moved, renamed or added in the header, and a member the reader cannot take.
DOCTORED = [("    double dot_gain; ", "    double dot_gainz; "),
            ("    int device; ", "    int device; double dot_gain_moved; "),
            ("    int verbose; ", "    int verbose; uint64_t added; "),
            ("    int can_read; ", "    int can_write_first; int can_read; ")]


@pytest.mark.parametrize("old, new", DOCTORED)
def test_a_changed_header_is_caught(source, records, tmp_path, old, new):
    """Both guards see a change to the header that the package's records did not follow: the
    records written from it differ, and so does (or does not compile) the compiler's layout."""
    assert source.count(old) == 1
    doctored = source.replace(old, new)
    made = records.structures(records.records(doctored))
    assert {record: layout(made[name]) for record, name in records.RECORDS.items()} != \
           {record: layout(structure) for record, structure in RECORDS.items()}
    (tmp_path / "bmpdither.h").write_text(doctored)
    assert compiled_layout(tmp_path, tmp_path) != ctypes_layout()


@pytest.mark.parametrize("first, second, named", [("invert", "serpentine", "serpentine"), ("gamma", "dot_gain", "gamma"),
                                                   ("cut", "verbose", "cut"), ("method", "gray", "method")])
def test_the_import_guard_sees_a_moved_field(first, second, named):
    """The probe that import runs finds the package's records in the library's places, and with
    a pair of fields swapped (records out of date with the library's build) names the first of
    the two options in the table's order."""
    assert _library.layout_mismatch(_library.lib, _library.Options) is None
    fields = list(_library.Options._fields_)
    i, j = (k for k, (name, _) in enumerate(fields) if name in (first, second))
    fields[i], fields[j] = (fields[j][0], fields[i][1]), (fields[i][0], fields[j][1])
    swapped = type("Swapped", (ctypes.Structure,), {"_fields_": fields})
    assert _library.layout_mismatch(_library.lib, swapped) == named.replace("_", "-")


@pytest.mark.parametrize("body, fields", [
    ("double min, max; /* both */ const char* name;",
     [("min", "c_double", None), ("max", "c_double", None), ("name", "c_char_p", None)]),
    ("char reason[256]; // text\n unsigned  n ;", [("reason", "c_char", 256), ("n", "c_uint", None)]),
    ("int a : 3;", None), ("float f;", None), ("#if X\nint a;\n#endif\nint b;", None), ("int (*f)(void);", None),
    ("struct other o;", None), ("int a; int b", None), ("int a; /* open", None), ("int a; int a;", None),
    ("char *p;", None), ("int a[0];", None), ("", None)])
def test_the_reader_takes_only_what_it_knows(records, body, fields):
    header = f"typedef struct bmpdither_error {{\n{body}\n}} bmpdither_error;\n"
    if fields is None:
        with pytest.raises(records.HeaderError):
            records.fields(header, "bmpdither_error")
    else:
        assert records.fields(header, "bmpdither_error") == fields


def test_numbers_are_the_headers(header):
    defines = dict(re.findall(r"#define (BMPDITHER_\w+) +(\w+)", header))
    ours = {name: value for name, value in vars(_library).items() if name.startswith("BMPDITHER_")}
    assert ours
    for name, value in ours.items():
        assert name in defines, name
        theirs = defines[name]
        theirs = defines.get(theirs, theirs)  # an alias names another macro
        assert value == int(theirs.rstrip("u")), name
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
