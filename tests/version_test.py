"""One version, the CMake project's: every copy in the tree agrees with it, the built tool and
engine report it, and tools/sync-version.py makes a tree whose CMake version moved follow it.

  version_test.py PROJECT_VERSION TOOL WORK_DIR
"""
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "tools", "sync-version.py")
failures = []


def check(ok, what):
    print(f"{'ok  ' if ok else 'FAIL'} {what}")
    if not ok:
        failures.append(what)


def run(*args, cwd=ROOT):
    return subprocess.run([sys.executable, *args], cwd=cwd, capture_output=True, text=True)


def main():
    version, tool, work = sys.argv[1:4]

    r = run(SCRIPT, "--check")
    check(r.returncode == 0, f"every copy is the CMake project's {version}: {r.stdout.strip()} {r.stderr.strip()}")
    out = subprocess.run([tool, "--version"], capture_output=True, text=True).stdout
    check(out.startswith(f"bmpdither {version} (TarvoskBMPDithering engine {version})"), f"the tool and engine say {version}")

    # a copy of the files the script keeps, the CMake project's version moved to 1.2.3.4
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree")
    loader = importlib.util.spec_from_file_location("sync_version", SCRIPT)
    sync = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(sync)
    files = {path for path, _, _ in sync.copies(version.split("."))}
    for path in files | {"CMakeLists.txt", "packaging/debian/changelog", "tools/sync-version.py"}:
        os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
        shutil.copy(os.path.join(ROOT, path), os.path.join(tree, path))
    cmake = os.path.join(tree, "CMakeLists.txt")
    with open(cmake, encoding="utf-8") as f:
        text = f.read()
    with open(cmake, "w", encoding="utf-8") as f:
        f.write(text.replace(f"VERSION {version} ", "VERSION 1.2.3.4 ", 1))
    moved = os.path.join(tree, "tools", "sync-version.py")

    r = run(moved, "--check", cwd=tree)
    listed = {line.split(":")[1].strip() for line in r.stderr.splitlines() if line.startswith("sync-version.py: ")}
    check(r.returncode == 1 and listed == files | {"packaging/debian/changelog"},
          f"--check names every copy that differs ({len(listed)} of {len(files) + 1})")

    r = run(moved, cwd=tree)
    after = run(moved, "--check", cwd=tree)
    check(r.returncode == 0 and after.stderr.strip().splitlines() ==
          ["sync-version.py: packaging/debian/changelog: " + version + ", not 1.2.3.4 (add an entry)"],
          f"the rewrite leaves only the changelog's entry to write: {after.stderr.strip()}")
    with open(os.path.join(tree, "js", "package.json"), encoding="utf-8") as f:
        check(json.load(f)["version"] == "1.2.3+4", "npm's form of 1.2.3.4 is 1.2.3+4")
    with open(os.path.join(tree, "include", "bmpdither.h"), encoding="utf-8") as f:
        header = f.read()
    check(re.search(r'BMPDITHER_VERSION_STRING "1\.2\.3\.4"', header) and re.search(r"BMPDITHER_VERSION_BUILD 4\b", header),
          "the engine's header follows")
    with open(os.path.join(tree, "resources", "VersionInfo.h"), encoding="utf-8") as f:
        check("TBD_VERSION_NUMBERS 1, 2, 3, 4" in f.read(), "the module's version block follows")
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
