#!/usr/bin/env python3
"""One version: the CMake project's (project(... VERSION a.b.c.d) in CMakeLists.txt). Every other
copy follows it: the headers, the module's version block, the Python and npm packages, the man
pages, the Windows SDK's notes and the tests that name it.

  python3 tools/sync-version.py            rewrites every copy to the CMake project's version
  python3 tools/sync-version.py --check    lists the copies that differ (exit 1), changes nothing

A new version needs a new entry in packaging/debian/changelog too, which --check asks for and
the rewrite leaves to whoever writes its words.
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cmake_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"^project\(\w+ VERSION (\d+)\.(\d+)\.(\d+)\.(\d+)\b", f.read(), re.M)
    if not m:
        sys.exit("sync-version.py: CMakeLists.txt has no project(NAME VERSION a.b.c.d)")
    return m.groups()


def npm_version(v):
    """semver has three numbers: the fourth (the build) follows a '+', and a build of 0 is left out
    (js/scripts/prepack.mjs maps it the same way)."""
    return ".".join(v[:3]) + ("" if v[3] == "0" else "+" + v[3])


def copies(v):
    """(file, pattern, replacement): each pattern's group 1 is the version's place."""
    dotted = ".".join(v)
    commas = ", ".join(v)
    rows = []
    for prefix in ("BMPDITHER", "TARVOSKBMPDITHERING"):
        header = "include/bmpdither.h" if prefix == "BMPDITHER" else "include/TarvoskBMPDithering.h"
        for part, value in zip(("MAJOR", "MINOR", "PATCH", "BUILD"), v):
            rows.append((header, rf"#define {prefix}_VERSION_{part} (\d+)", value))
        rows.append((header, rf'#define {prefix}_VERSION_STRING "([^"]+)"', dotted))
    rows += [
        ("resources/VersionInfo.h", r"#define TBD_VERSION_NUMBERS (\d+, \d+, \d+, \d+)", commas),
        ("resources/VersionInfo.h", r'#define TBD_FILE_VERSION "([^"]+)"', commas),
        ("resources/VersionInfo.h", r'#define TBD_PRODUCT_VERSION "([^"]+)"', commas),
        ("python/pyproject.toml", r'^version = "([^"]+)"', dotted),
        ("js/package.json", r'^  "version": "([^"]+)"', npm_version(v)),
        ("docs/bmpdither.1", r'^\.TH BMPDITHER 1 "[^"]*" "TarvoskBMPDithering ([^"]+)"', dotted),
        ("docs/bmpdither.3", r'^\.TH BMPDITHER 3 "[^"]*" "TarvoskBMPDithering ([^"]+)"', dotted),
        ("packaging/windows/README-Windows.txt", r"^TarvoskBMPDithering (\S+) - SDK for Windows", dotted),
        ("README.md", r"it carries a version block \(([\d.]+)\)", dotted),
        ("README.md", r"`tarvoskbmpdithering-([\d.]+)-win64-sdk\.zip`", dotted),
        ("python/tests/test_package.py", r'assert bmpdither\.__version__ == "([^"]+)"', dotted),
        ("tests/tool_test.py", r'b"(\d+\.\d+\.\d+\.\d+)" in r\.stdout', dotted),
        ("tests/win/win_host.cpp", r'"numeric version (\d+\.\d+\.\d+\.\d+), file type DLL"', dotted),
    ]
    return rows


def changelog_version():
    with open(os.path.join(ROOT, "packaging/debian/changelog"), encoding="utf-8") as f:
        m = re.match(r"\S+ \(([^)-]+)-[^)]*\)", f.readline())
    return m.group(1) if m else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="list the copies that differ; change nothing")
    args = ap.parse_args()
    v = cmake_version()
    differ = []
    texts = {}
    for path, pattern, value in copies(v):
        text = texts.get(path)
        if text is None:
            with open(os.path.join(ROOT, path), encoding="utf-8") as f:
                text = f.read()
        m = re.search(pattern, text, re.M)
        if not m:
            differ.append(f"{path}: no place for the version ({pattern})")
            continue
        if m.group(1) != value:
            differ.append(f"{path}: {m.group(1)}, not {value}")
            text = text[: m.start(1)] + value + text[m.end(1):]
        texts[path] = text
    if changelog_version() != ".".join(v):
        differ.append(f"packaging/debian/changelog: {changelog_version()}, not {'.'.join(v)} (add an entry)")
    if args.check:
        for d in differ:
            print(f"sync-version.py: {d}", file=sys.stderr)
        print(f"sync-version.py: {'.'.join(v)}: {len(differ)} copies differ" if differ else f"sync-version.py: {'.'.join(v)} everywhere")
        return 1 if differ else 0
    for path, text in texts.items():
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            if f.read() == text:
                continue
        with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
            f.write(text)
        print(f"sync-version.py: {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
