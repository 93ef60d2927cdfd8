"""The records of include/bmpdither.h read from the header itself, so that the Python package's
ctypes structures are written from it and never restated by hand. The reader is strict: each
record's body may hold comments and `type name;` members (several names, or one array of a
fixed count, to a line) of the types below, and anything else stops it with the member it could
not read."""
import re

# The header's member types and the ctypes type of each.
C_TYPES = {"size_t": "c_size_t", "uint64_t": "c_uint64", "uint32_t": "c_uint32", "int": "c_int",
           "unsigned": "c_uint", "long": "c_long", "double": "c_double", "char": "c_char",
           "const char*": "c_char_p", "const uint8_t*": "c_void_p"}

# The package's class for each record, in the order they are written.
RECORDS = {"bmpdither_options": "Options", "bmpdither_option": "OptionRecord",
           "bmpdither_format": "FormatRecord", "bmpdither_error": "ErrorRecord"}


class HeaderError(Exception):
    pass


def record_body(header, record):
    found = re.findall(r"typedef struct %s \{(.*?)\} %s;" % (record, record), header, re.S)
    if len(found) != 1:
        raise HeaderError(f"{record}: {len(found)} definitions of 'typedef struct {record} {{ ... }} {record};', "
                          "not one")
    return found[0]


def without_comments(body, record):
    if re.search(r"/\*(?:(?!\*/).)*$", body, re.S):
        raise HeaderError(f"{record}: a comment is not closed")
    return re.sub(r"/\*.*?\*/|//[^\n]*", " ", body, flags=re.S)


def fields(header, record):
    """[(name, ctypes type name, count or None)] of the record's members, in order."""
    body = without_comments(record_body(header, record), record)
    *declarations, rest = body.split(";")
    if rest.strip():
        raise HeaderError(f"{record}: '{' '.join(rest.split())}' is not a member ending in ';'")
    out = []
    for declaration in declarations:
        text = re.sub(r"\s*\*\s*", "* ", " ".join(declaration.split()))
        match = re.fullmatch(r"((?:const )?\w+\*?) (\w+(?:\[[1-9]\d*\])?(?:, \w+)*)", text.replace(" ,", ","))
        if match is None or match.group(1) not in C_TYPES:
            raise HeaderError(f"{record}: cannot read the member '{text}'")
        ctype, names = match.groups()
        for name in names.split(", "):
            array = re.fullmatch(r"(\w+)\[(\d+)\]", name)
            out.append((array.group(1), C_TYPES[ctype], int(array.group(2))) if array else (name, C_TYPES[ctype], None))
    if not out:
        raise HeaderError(f"{record}: no members")
    names = [name for name, _, _ in out]
    if len(set(names)) != len(names):
        raise HeaderError(f"{record}: a member's name is given twice")
    return out


def numbers(header):
    """{macro: value} of the header's macros of a whole number ("#define BMPDITHER_SCOPE_FILE 4u")."""
    return {name: int(value) for name, value in re.findall(r"^#define (BMPDITHER_\w+) +(\d+)u?\b", header, re.M)}


def records(header):
    """{record: fields} of every record the package binds."""
    return {record: fields(header, record) for record in RECORDS}


def structures(layouts):
    """The ctypes structures of records(), by the package's class names."""
    import ctypes
    out = {}
    for record, members in layouts.items():
        out[RECORDS[record]] = type(RECORDS[record], (ctypes.Structure,), {"_fields_": [
            (name, getattr(ctypes, ctype) * count if count else getattr(ctypes, ctype)) for name, ctype, count in members]})
    return out


def python(layouts):
    """python/bmpdither/_records.py."""
    lines = ['"""The records of include/bmpdither.h as ctypes structures, written by tools/make-option-types.py',
             'from the header (tools/header_records.py reads it): do not edit."""',
             "from ctypes import Structure, " + ", ".join(sorted({c for m in layouts.values() for _, c, _ in m})), ""]
    for record, members in layouts.items():
        lines += ["", f"class {RECORDS[record]}(Structure):", f'    """{record}."""', "", "    _fields_ = ["]
        lines += [f'        ("{name}", {ctype}{f" * {count}" if count else ""}),' for name, ctype, count in members]
        lines += ["    ]", ""]
    return "\n".join(lines)
