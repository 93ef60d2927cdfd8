#!/bin/sh
# Installs the Python package as a user does: `pip install ./python` from a copy of the source
# tree into a fresh virtual environment that sees none of the system's Python packages, which
# builds the engine into the package (only the shared engine: no tests, tool or benchmarks).
# BMPDITHER_LIBRARY is unset, so the engine found is the package's own. Checks that the package
# works with nothing else installed, then runs its tests with Debian's numpy, Pillow, pytest and
# Dask added behind the environment's own packages; and that a packager's build without the
# engine is pure Python and loads the engine it is given.
# Usage: python_package_test.sh SOURCE_DIR WORK_DIR MODULE_LIBRARY SAMPLE
set -eu
src=$1 work=$2 module=$3 sample=$4
unset BMPDITHER_LIBRARY
rm -rf "$work"
mkdir -p "$work/source"
# the tree without its build folders (any folder with a CMakeCache.txt) and pip's leftovers
tar -C "$src" --exclude-tag-all=CMakeCache.txt --exclude=./.git --exclude=./out --exclude=./python/build \
  --exclude='*.egg-info' --exclude=__pycache__ --exclude='./python/bmpdither/libbmpdither.*' -cf - . | tar -C "$work/source" -xf -
/usr/bin/python3 -m venv "$work/venv"
python=$work/venv/bin/python
# Offline, setuptools' wheel builder comes from Debian (python3-wheel-whl); the environment has
# setuptools already.
"$python" -m pip install -q --no-index /usr/share/python-wheels/wheel-*.whl
"$python" -m pip install -q --no-index --no-build-isolation "$work/source/python"
# A packager's build without the engine (over the first build's folder, which holds one): a pure
# wheel with no library inside, which loads the engine it is given.
BMPDITHER_BUILD_ENGINE=0 "$python" -m pip install -q --no-index --no-build-isolation --target "$work/pure" \
  "$work/source/python"
grep -qx 'Tag: py3-none-any' "$work"/pure/bmpdither-*.dist-info/WHEEL
test ! -e "$work/pure/bmpdither/libbmpdither.so.1"
# The README's recipe on Debian: an environment that sees Debian's numpy, Pillow and wheel
# builder (no wheel installed into it), the package built without isolation, images at once.
/usr/bin/python3 -m venv --system-site-packages "$work/debian-venv"
BMPDITHER_BUILD_ENGINE=0 "$work/debian-venv/bin/pip" install -q --no-index --no-build-isolation "$work/source/python"
rm -rf "$work/source/python/bmpdither"  # only the installed copies can be imported
site=$("$python" -c 'import sysconfig; print(sysconfig.get_path("purelib"))')
(cd "$work" && PYTHONPATH="$work/pure" BMPDITHER_LIBRARY="$site/bmpdither/libbmpdither.so.1" "$python" -c '
import os, bmpdither
assert bmpdither.__file__.startswith(os.environ["PYTHONPATH"]) and bmpdither._library.PATH == os.environ["BMPDITHER_LIBRARY"]')
(cd "$work" && BMPDITHER_LIBRARY="$site/bmpdither/libbmpdither.so.1" "$work/debian-venv/bin/python" -c '
from PIL import Image
import bmpdither
assert bmpdither.dither_image(Image.new("L", (9, 4), 100)).size == (9, 4)')
cd "$work"
TBD_SAMPLE=$sample "$python" - <<'EOF'
import importlib.metadata
import importlib.util
import os
import sys

import bmpdither

assert importlib.util.find_spec("numpy") is None, "the environment sees the system's packages"
here = os.path.dirname(bmpdither.__file__)
assert here.startswith(sys.prefix), bmpdither.__file__
assert bmpdither._library.PATH == os.path.join(here, "libbmpdither.so.1"), bmpdither._library.PATH
assert importlib.metadata.version("bmpdither") == bmpdither.__version__
assert os.path.exists(os.path.join(here, "py.typed"))
with open(os.environ["TBD_SAMPLE"], "rb") as f:
    out = bmpdither.dither_bytes(f.read(), format="pbm")
assert out.startswith(b"P4\n"), out[:16]
print("installed with its own engine:", bmpdither._library.PATH)
EOF
echo /usr/lib/python3/dist-packages > "$site/debian-packages.pth"
TBD_MODULE_LIBRARY=$module TBD_SAMPLE=$sample "$python" -m pytest -q -p no:cacheprovider "$work/source/python/tests"
